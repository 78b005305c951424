#!/usr/bin/env python3
"""Writes signature values in the buffer text form into a folder, built from
the format's description alone (see sigstream.py):

  bomb.txt   a text of about 1.4 MB whose zlib data inflates to 2^30 zero bytes
             and declares that size
  long.txt   a text that declares 16 bytes but is far longer than any
             signature's text can be
  good.txt   a signature of one stroke (start, two points, end), 20 x 10

Usage: sigbomb.py FOLDER
"""
import hashlib
import os
import struct
import sys
import zlib


def uuencode(data):
    out = []
    for at in range(0, len(data), 45):
        line = data[at:at + 45]
        out.append(chr(32 + len(line)))
        padded = line + b"\0" * (-len(line) % 3)
        for i in range(0, len(padded), 3):
            bits = (padded[i] << 16) | (padded[i + 1] << 8) | padded[i + 2]
            for shift in (18, 12, 6, 0):
                v = (bits >> shift) & 63
                out.append("`" if v == 0 else chr(32 + v))
    if len(data) % 45 == 0:
        out.append("`")
    return "".join(out)


def armour(size, compressed):
    encoded = uuencode(struct.pack(">I", size) + compressed)
    digest = hashlib.md5((encoded + "mRvB9x").encode("latin-1")).hexdigest()
    return "~mrv1.0:" + digest + encoded


def zeros_deflated(size):
    z = zlib.compressobj(9)
    chunk = b"\0" * (1 << 20)
    parts = [z.compress(chunk) for _ in range(size // len(chunk))]
    parts.append(z.flush())
    return b"".join(parts)


def main():
    folder = sys.argv[1]
    record = struct.pack("<HHHBBHH", 1, 20, 10, 1, 255, 0, 4)
    record += struct.pack("<BHH", 1, 2, 3) + struct.pack("<BHHHHH", 3, 2, 5, 6, 9, 8) + b"\x02"
    texts = {
        "bomb.txt": armour(1 << 30, zeros_deflated(1 << 30)),
        "long.txt": armour(16, zlib.compress(b"\0" * 16) + b"\0" * (2 << 20)),
        "good.txt": armour(len(record), zlib.compress(record)),
    }
    for name, text in texts.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
