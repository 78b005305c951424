#!/usr/bin/env python3
"""Writes the example's picture files (run once; the files are kept in the
tree): a 24-bit bitmap, an icon with a 16x16 and a 32x32 image, and a GIF.
The JPEG is kept as it was made."""
import struct


def bmp24(w, h, pixel):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    head = struct.pack("<HIHHI", 0x4D42, 14 + 40 + len(data), 0, 0, 54)
    return head + info + bytes(data)


def icon_image(size, rgb):
    r, g, b = rgb
    pixels = bytes((b, g, r, 255)) * (size * size)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return info + pixels + mask


def ico(images):
    count = len(images)
    head = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * count
    entries, blobs = b"", b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(blobs))
        blobs += blob
    return head + entries + blobs


def gif(w, h, palette, pixels):
    """Palette of 4 colours; each pixel a literal code (clear codes keep the
    code width at 3 bits)."""
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0x81, 0, 0)
    for c in palette:
        out += bytes(c)
    out += b"," + struct.pack("<HHHHB", 0, 0, w, h, 0) + bytes((2,))
    codes, bits, nbits = [], 0, 0
    stream = bytearray()
    emitted = 0
    seq = [4]
    for p in pixels:
        seq.append(p)
        emitted += 1
        if emitted == 2:  # a clear code before the dictionary grows to 4 bits
            seq.append(4)
            emitted = 0
    seq.append(5)
    for code in seq:
        bits |= code << nbits
        nbits += 3
        while nbits >= 8:
            stream.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        stream.append(bits & 0xFF)
    for i in range(0, len(stream), 255):
        chunk = stream[i:i + 255]
        out += bytes((len(chunk),)) + bytes(chunk)
    return out + b"\x00;"


if __name__ == "__main__":
    open("logo.bmp", "wb").write(bmp24(20, 10, lambda x, y: (255, 0, 0) if x < 10 else (0, 0, 255)))
    open("icons.ico", "wb").write(ico([(16, icon_image(16, (0, 255, 0))), (32, icon_image(32, (255, 255, 0)))]))
    pal = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]
    open("dot.gif", "wb").write(gif(4, 3, pal, [1, 2, 3, 0] * 3))
