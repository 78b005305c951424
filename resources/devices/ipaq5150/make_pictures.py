#!/usr/bin/env python3
"""Writes the default handheld's pictures (24-bit BMP) into the folder given:
the device body around its 240 x 320 screen (skin.bmp), the scan button's
pressed look (scan.bmp) and the small picture the studio's device lists show
(thumbnail.bmp)."""
import os
import struct
import sys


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


def body(x, y, scale=1):
    x, y = x * scale, y * scale
    if 24 <= x < 276 and 54 <= y < 386:  # bezel around the screen at 30,60
        return (20, 22, 30)
    if 125 <= x < 175 and 402 <= y < 422:  # the scan button, released
        return (60, 120, 200)
    if 18 <= x < 282 and 20 <= y < 440:
        return (150, 160, 172)  # the case
    return (90, 96, 104)


folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
bmp(os.path.join(folder, "skin.bmp"), 300, 460, body)
bmp(os.path.join(folder, "scan.bmp"), 50, 20, lambda x, y: (120, 200, 255))
bmp(os.path.join(folder, "thumbnail.bmp"), 60, 92, lambda x, y: body(x, y, 5))
