#!/usr/bin/env python3
"""Reads a stored signature, written from the format's description alone.

The text: "~mrv1.0:", a 32-digit digest, then uuencoded lines without breaks
(a length character, then groups of four characters for three bytes; a
backquote stands for 0). The decoded bytes: a 4-byte big-endian size, then the
zlib data. The record: a 12-byte little-endian header (version, width,
height, pen, baseline, reserved, entry count) and records (1 start x y,
2 end, 3 run of points, 4 run of signed byte offsets, 5 marker).

Prints the header and one line per stroke: its start, its end point and the
record types it used.
"""
import struct
import sys
import zlib


def uudecode(text):
    out = bytearray()
    i = 0
    while i < len(text):
        n = 0 if text[i] == '`' else (ord(text[i]) - 32) % 64
        i += 1
        line = bytearray()
        for _ in range((n + 2) // 3):
            v = [0 if c == '`' else (ord(c) - 32) % 64 for c in text[i:i + 4]]
            i += 4
            bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3]
            line += bytes(((bits >> 16) & 255, (bits >> 8) & 255, bits & 255))
        out += line[:n]
        if n < 45:
            break
    return bytes(out)


def main():
    text = sys.stdin.read().strip()
    assert text.startswith("~mrv1.0:"), "prefix"
    int(text[8:40], 16)
    raw = uudecode(text[40:])
    size = struct.unpack(">I", raw[:4])[0]
    data = zlib.decompress(raw[4:])
    assert len(data) == size, "size"
    version, width, height, pen, baseline, reserved, count = struct.unpack("<HHHBBHH", data[:12])
    print("header", version, width, height, pen, baseline, count)
    at = 12
    entries = []
    while len(entries) < count:
        kind = data[at]
        at += 1
        if kind == 1:
            entries.append((1,) + struct.unpack("<hh", data[at:at + 4]))
            at += 4
        elif kind in (2, 5):
            entries.append((kind, 0, 0))
        elif kind in (3, 4):
            n = struct.unpack("<H", data[at:at + 2])[0]
            at += 2
            for _ in range(n):
                if kind == 3:
                    entries.append((3,) + struct.unpack("<hh", data[at:at + 4]))
                    at += 4
                else:
                    entries.append((4,) + struct.unpack("<bb", data[at:at + 2]))
                    at += 2
        else:
            raise SystemExit("bad type %d" % kind)
    assert len(entries) == count, "count"
    for e in entries:
        if e[0] == 1:
            x, y = e[1], e[2]
            start, types = (x, y), [1]
        elif e[0] == 3:
            x, y = e[1], e[2]
            types.append(3)
        elif e[0] == 4:
            x, y = x + e[1], y + e[2]
            types.append(4)
        elif e[0] == 2:
            types.append(2)
            print("stroke", start[0], start[1], "to", x, y, "types", "".join(str(t) for t in sorted(set(types))))


main()
