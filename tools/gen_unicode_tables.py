#!/usr/bin/env python3
"""Prints the case-mapping and letter tables of the Basic Multilingual Plane
that runtime/core/DT_String.cpp carries (simple one-to-one mappings only).

Each mapping row is {first, last, delta, step}: every unit c in first..last
with (c - first) % step == 0 maps to c + delta. Letter rows are {first, last}.
Run: python3 tools/gen_unicode_tables.py > table.txt and paste the rows."""
import sys


def mapping(fn):
    pairs = []
    for cp in range(0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        m = fn(chr(cp))
        if len(m) == 1 and ord(m) != cp and ord(m) <= 0xFFFF:
            pairs.append((cp, ord(m) - cp))
    rows = []
    for cp, d in pairs:
        if rows:
            first, last, delta, step = rows[-1]
            if delta == d:
                if step == 0 and cp - last in (1, 2):
                    rows[-1] = [first, cp, delta, cp - last]
                    continue
                if step and cp - last == step:
                    rows[-1][1] = cp
                    continue
        rows.append([cp, cp, d, 0])
    return [(a, b, d, s or 1) for a, b, d, s in rows]


def letters():
    rows = []
    for cp in range(0x10000):
        if 0xD800 <= cp <= 0xDFFF or not chr(cp).isalpha():
            continue
        if rows and rows[-1][1] == cp - 1:
            rows[-1][1] = cp
        else:
            rows.append([cp, cp])
    return rows


def emit(name, rows):
    print(f"const CaseRow {name}[] = {{")
    line = "   "
    for a, b, d, s in rows:
        item = f" {{0x{a:04X}, 0x{b:04X}, {d}, {s}}},"
        if len(line) + len(item) > 110:
            print(line)
            line = "   "
        line += item
    print(line)
    print("};")


def main():
    print(f"// Unicode {__import__('unicodedata').unidata_version}")
    emit("kLowerRows", mapping(str.lower))
    emit("kUpperRows", mapping(str.upper))
    print("const LetterRow kLetterRows[] = {")
    line = "   "
    for a, b in letters():
        item = f" {{0x{a:04X}, 0x{b:04X}}},"
        if len(line) + len(item) > 110:
            print(line)
            line = "   "
        line += item
    print(line)
    print("};")


if __name__ == "__main__":
    sys.exit(main())
