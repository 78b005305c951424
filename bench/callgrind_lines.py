#!/usr/bin/env python3
"""The code each row of a loop runs, from a callgrind profile.

    valgrind --tool=callgrind --dump-instr=yes --compress-pos=no --compress-strings=no \\
        --collect-atstart=no --toggle-collect=FUNCTION --callgrind-out-file=OUT PROGRAM ...
    bench/callgrind_lines.py OUT ROWS

Counts, per object (program, library), the 64-byte lines of code that hold an
instruction run at least once per row (ROWS rows in the profiled part): the
code a row brings into the instruction cache. Lines run fewer times (the set-up
of the loop, its end) are counted apart, under "in all".
"""
import collections
import sys


def main():
    path, rows = sys.argv[1], int(sys.argv[2])
    counts = collections.defaultdict(collections.Counter)
    obj, after_call = "?", False
    with open(path) as profile:
        for line in profile:
            if line.startswith("ob="):
                obj = line[3:].strip().rsplit("/", 1)[-1]
            elif line.startswith("calls="):
                after_call = True  # the next cost line is the call's inclusive cost
            elif line.startswith("0x"):
                if after_call:
                    after_call = False
                    continue
                fields = line.split()  # address, source line, instructions
                if len(fields) > 2:
                    counts[obj][int(fields[0], 16)] += int(fields[2])
    each_total = all_total = 0
    for obj, by_address in sorted(counts.items()):
        lines = collections.Counter()
        for address, runs in by_address.items():
            lines[address >> 6] = max(lines[address >> 6], runs)
        each = sum(1 for runs in lines.values() if runs >= rows)
        each_total += each
        all_total += len(lines)
        if lines:
            print(f"{obj:32} {each:5} lines each row ({each * 64 / 1024:5.1f} KB), {len(lines):5} in all")
    print(f"{'total':32} {each_total:5} lines each row ({each_total * 64 / 1024:5.1f} KB), {all_total:5} in all")


if __name__ == "__main__":
    main()
