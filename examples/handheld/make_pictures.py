#!/usr/bin/env python3
"""Writes the handheld example's skin pictures (24-bit BMP): the device body
with its dark screen bezel, and the scan button's pressed look."""
import struct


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


def body(x, y):
    if 16 <= x < 144 and 26 <= y < 194:  # bezel around the 120 x 160 screen at 20,30
        return (24, 24, 32)
    if 65 <= x < 95 and 200 <= y < 214:  # the scan button, released
        return (200, 120, 40)
    return (70, 90, 110)


bmp("skin.bmp", 160, 220, body)
bmp("scan.bmp", 30, 14, lambda x, y: (255, 200, 60))
