#!/usr/bin/env python3
"""Draws a handheld's skin pictures (24-bit BMP) into a folder: the device body
with the dark bezel around its screen (skin.bmp), the scan button's pressed look
(scan.bmp) and, where the device has one, the small picture the studio's device
lists show (thumbnail.bmp).

    device_pictures.py handheld examples/handheld
        the handheld example's skin, a 120 x 160 screen at 20,30
    device_pictures.py ipaq5150 FOLDER
        the studio's default handheld, a 240 x 320 screen at 30,60 (drawn at
        build time into the install folder's devices/ipaq5150)
"""
import os
import struct
import sys

# Per device: the body's size, its regions (left, top, right, bottom, colour;
# the first that holds a point paints it) over the background, the pressed
# scan button's size and colour, and the thumbnail's size and scale (or None).
DEVICES = {
    "handheld": {
        "size": (160, 220),
        "regions": [
            (16, 26, 144, 194, (24, 24, 32)),  # bezel
            (65, 200, 95, 214, (200, 120, 40)),  # the scan button, released
        ],
        "background": (70, 90, 110),
        "scan": ((30, 14), (255, 200, 60)),
        "thumbnail": None,
    },
    "ipaq5150": {
        "size": (300, 460),
        "regions": [
            (24, 54, 276, 386, (20, 22, 30)),  # bezel
            (125, 402, 175, 422, (60, 120, 200)),  # the scan button, released
            (18, 20, 282, 440, (150, 160, 172)),  # the case
        ],
        "background": (90, 96, 104),
        "scan": ((50, 20), (120, 200, 255)),
        "thumbnail": ((60, 92), 5),
    },
}


def bmp(path, width, height, pixel):
    row_pad = (4 - width * 3 % 4) % 4
    rows = []
    for y in range(height - 1, -1, -1):  # bottom row first
        row = b"".join(bytes(pixel(x, y)[::-1]) for x in range(width))
        rows.append(row + b"\0" * row_pad)
    data = b"".join(rows)
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def draw(device, folder):
    spec = DEVICES[device]

    def body(x, y, scale=1):
        x, y = x * scale, y * scale
        for left, top, right, bottom, colour in spec["regions"]:
            if left <= x < right and top <= y < bottom:
                return colour
        return spec["background"]

    os.makedirs(folder, exist_ok=True)
    bmp(os.path.join(folder, "skin.bmp"), *spec["size"], body)
    (width, height), colour = spec["scan"]
    bmp(os.path.join(folder, "scan.bmp"), width, height, lambda x, y: colour)
    if spec["thumbnail"]:
        (width, height), scale = spec["thumbnail"]
        bmp(os.path.join(folder, "thumbnail.bmp"), width, height, lambda x, y: body(x, y, scale))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in DEVICES:
        sys.exit("usage: device_pictures.py {%s} FOLDER" % "|".join(DEVICES))
    draw(sys.argv[1], sys.argv[2])
