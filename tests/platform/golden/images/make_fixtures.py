#!/usr/bin/env python3
"""Writes the small image fixtures of the image tests, byte by byte (no
imaging library), so that each file's pixels are known exactly. The JPEG
fixture is written by the drawing layer itself (see gfx_image_test.cpp)."""
import struct
import zlib

# The 5 x 3 picture every format carries, as (r, g, b) rows top to bottom.
PIC = [
    [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0)],
    [(255, 255, 0), (0, 255, 255), (255, 0, 255), (128, 128, 128), (255, 128, 0)],
    [(128, 0, 128), (0, 0, 128), (0, 128, 0), (128, 0, 0), (64, 64, 64)],
]
W, H = 5, 3
PALETTE = sorted({c for row in PIC for c in row})


def info_header(w, h, bpp, compression=0, colors=0, image=0):
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, bpp, compression, image, 3780, 3780, colors, 0)


def palette_bytes(pal, size):
    out = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in pal)
    return out + b'\0' * (4 * size - len(out))


def bmp_file(info, pal, bits):
    off = 14 + len(info) + len(pal)
    return b'BM' + struct.pack('<IHHI', off + len(bits), 0, 0, off) + info + pal + bits


def pad(row):
    return row + b'\0' * (-len(row) % 4)


def bmp24():
    rows = [pad(b''.join(struct.pack('BBB', b, g, r) for (r, g, b) in PIC[y])) for y in reversed(range(H))]
    return bmp_file(info_header(W, H, 24), b'', b''.join(rows))


def bmp32_topdown():
    rows = [b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in PIC[y]) for y in range(H)]
    return bmp_file(info_header(W, -H, 32), b'', b''.join(rows))


def bmp8():
    rows = [pad(bytes(PALETTE.index(c) for c in PIC[y])) for y in reversed(range(H))]
    return bmp_file(info_header(W, H, 8, colors=len(PALETTE)), palette_bytes(PALETTE, len(PALETTE)), b''.join(rows))


def bmp1():
    # A 10 x 2 checker of black and white, 1 bit per pixel.
    pal = [(0, 0, 0), (255, 255, 255)]
    rows = []
    for y in reversed(range(2)):
        bits = 0
        for x in range(10):
            bits = (bits << 1) | ((x + y) % 2)
        bits <<= 6
        rows.append(pad(struct.pack('>H', bits)))
    return bmp_file(info_header(10, 2, 1), palette_bytes(pal, 2), b''.join(rows))


def bmp8_rle():
    # Encoded runs, a literal run, a move and the end markers, bottom row first.
    idx = [[PALETTE.index(c) for c in row] for row in PIC]
    bottom, middle, top = idx[2], idx[1], idx[0]
    data = b''
    data += bytes([0, 5]) + bytes(bottom) + b'\0'      # literal run of 5, padded to a word
    data += bytes([0, 0])                              # end of line
    data += bytes([2, middle[0]])                      # encoded run (fixture: first two equal)
    data += bytes([0, 3]) + bytes(middle[2:5]) + b'\0'
    data += bytes([0, 0])
    data += bytes([0, 2, 1, 0])                        # move one right on the top row
    data += bytes([0, 4]) + bytes(top[1:5])
    data += bytes([0, 1])                              # end of bitmap
    info = info_header(W, H, 8, compression=1, colors=len(PALETTE), image=len(data))
    return bmp_file(info, palette_bytes(PALETTE, len(PALETTE)), data)


def bmp4_rle():
    pal = PALETTE[:16]
    # One row of 7 pixels: an encoded run alternating indices 1 and 2, then a
    # literal run of 3, 4, 5 (literal runs hold at least three pixels).
    data = bytes([4, 0x12]) + bytes([0, 3, 0x34, 0x50]) + bytes([0, 1])
    info = info_header(7, 1, 4, compression=2, colors=16, image=len(data))
    return bmp_file(info, palette_bytes(pal, 16), data)


def png_rgba():
    raw = b''
    for y in range(H):
        raw += b'\0'
        for x, (r, g, b) in enumerate(PIC[y]):
            a = 128 if (x, y) == (0, 0) else (0 if (x, y) == (4, 2) else 255)
            raw += struct.pack('BBBB', r, g, b, a)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def gif():
    # 16-colour table, LZW with 5-bit codes kept from growing by a clear code
    # before every code-table step (the table never grows).
    pal = PALETTE + [(0, 0, 0)] * (16 - len(PALETTE))
    min_code = 4
    clear, end = 1 << min_code, (1 << min_code) + 1
    codes = []
    for i, p in enumerate([PALETTE.index(c) for row in PIC for c in row]):
        codes += [clear, p]
    codes.append(end)
    bits, nbits, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += min_code + 1
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    body = b''.join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255)) + b'\0'
    return (b'GIF89a' + struct.pack('<HHBBB', W, H, 0xF3, 0, 0) + b''.join(struct.pack('BBB', *c) for c in pal) +
            b',' + struct.pack('<HHHHB', 0, 0, W, H, 0) + bytes([min_code]) + body + b';')


def icon_image_8bit(size, color, transparent_column):
    pal = [(0, 0, 0), color]
    xor_rows = [bytes([1] * size) for _ in range(size)]
    mask_stride = ((size + 31) // 32) * 4
    mask_rows = []
    for _ in range(size):
        row = bytearray(mask_stride)
        if transparent_column:
            row[0] |= 0x80  # the leftmost pixel is transparent
        mask_rows.append(bytes(row))
    return info_header(size, size * 2, 8, colors=2) + palette_bytes(pal, 2) + b''.join(xor_rows) + b''.join(mask_rows)


def icon_image_32bit(size, color, alpha_at_origin):
    rows = []
    for y in reversed(range(size)):
        row = b''
        for x in range(size):
            a = alpha_at_origin if (x, y) == (0, 0) else 255
            r, g, b = color
            row += struct.pack('BBBB', b, g, r, a)
        rows.append(row)
    mask = b'\0' * (((size + 31) // 32) * 4 * size)
    return info_header(size, size * 2, 32) + b''.join(rows) + mask


def ico():
    images = [(16, icon_image_8bit(16, (255, 0, 0), True)), (32, icon_image_32bit(32, (0, 0, 255), 64))]
    offset = 6 + 16 * len(images)
    head = struct.pack('<HHH', 0, 1, len(images))
    entries = b''
    for size, data in images:
        entries += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 8 if size == 16 else 32, len(data), offset)
        offset += len(data)
    return head + entries + b''.join(d for _, d in images)


for name, make in [('bmp24.bmp', bmp24), ('bmp32_topdown.bmp', bmp32_topdown), ('bmp8.bmp', bmp8),
                   ('bmp1.bmp', bmp1), ('bmp8_rle.bmp', bmp8_rle), ('bmp4_rle.bmp', bmp4_rle),
                   ('rgba.png', png_rgba), ('palette.gif', gif), ('two_sizes.ico', ico)]:
    with open(name, 'wb') as f:
        f.write(make())
