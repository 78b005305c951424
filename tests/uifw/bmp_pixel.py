#!/usr/bin/env python3
"""Prints the red, green and blue of one pixel of a BMP file, read with the
standard library from the file's own header, colour table and offsets.

Usage: bmp_pixel.py FILE X Y   (Y counts from the top)"""
import struct
import sys

data = open(sys.argv[1], "rb").read()
x, y = int(sys.argv[2]), int(sys.argv[3])
magic, size, _, _, offset = struct.unpack_from("<2sIHHI", data, 0)
assert magic == b"BM" and size == len(data), "bad file header"
hsize, w, h, planes, bits, comp, _, _, _, used, _ = struct.unpack_from("<IiiHHIIiiII", data, 14)
assert hsize == 40 and planes == 1 and comp == 0, "unexpected info header"
colors = used or (1 << bits if bits <= 8 else 0)
palette = [struct.unpack_from("<BBBB", data, 54 + 4 * i)[:3] for i in range(colors)]
assert offset == 54 + 4 * colors, "pixels do not follow the colour table"
row = ((bits * w + 31) // 32) * 4
line = offset + (h - 1 - y) * row if h > 0 else offset + y * row
if bits <= 8:
    bit = x * bits
    index = (data[line + bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)
    b, g, r = palette[index]
elif bits == 16:
    v = struct.unpack_from("<H", data, line + 2 * x)[0]
    r, g, b = (v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3
else:
    b, g, r = data[line + x * bits // 8:line + x * bits // 8 + 3]
print(r, g, b)
