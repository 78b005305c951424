#!/usr/bin/env python3
"""Finds waits in the tests that a loaded machine can break.

A test waits for the event itself, bounded by the clock (tests/TestWait.h,
the pumps of tests/ui/Fixture.h). Two shapes are refused:
  - a loop bounded by a count of rounds whose body pauses
    (`for (int i = 0; i < 200 && !done; ++i) sleep_for(...)`): on a loaded
    machine the count runs out before the event comes, or a pause that ends
    early makes it run out at once;
  - a fixed pause standing in for an event (`PumpUntil(300, [] { return false; })`).
A line that means its fixed time (a double-click interval to let pass, say)
says so with `wait-by-time:` in a comment on it.

usage: check_test_waits.py ROOT [FOLDER ...]  (folders under ROOT; default tests)
Prints one line per finding and exits 1 when there is any.
"""
import os
import re
import sys

PAUSE = re.compile(r"\b(sleep_for|usleep|nanosleep|Sleep|MsgWaitForMultiple)\s*\(")
COUNTED = re.compile(r"\bfor\s*\(\s*(?:int|size_t|unsigned|uint32_t|int32_t|auto)\s+\w+\s*=\s*0\s*;\s*\w+\s*<")
FIXED = re.compile(r"\b(?:PumpUntil|Until|Await)\s*\([^,\[]*,\s*\[\]\s*\{\s*return\s+false\s*;\s*\}")
MARK = "wait-by-time:"


def body_of(lines, at):
    """The lines of the loop starting at `at`: its braces' extent, or its one statement."""
    depth = 0
    opened = False
    out = []
    for i in range(at, min(len(lines), at + 40)):
        line = lines[i]
        out.append(line)
        for ch in line:
            if ch == "{":
                depth += 1
                opened = True
            elif ch == "}":
                depth -= 1
        if opened and depth <= 0:
            break
        if not opened and i > at and line.rstrip().endswith(";"):
            break
        if not opened and i == at and line.rstrip().endswith(";") and line.count("(") == line.count(")"):
            break
    return out


def check_file(path, shown):
    findings = []
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    for n, line in enumerate(lines):
        if MARK in line:
            continue
        if FIXED.search(line):
            findings.append(f"{shown}:{n + 1}: a fixed pause stands in for an event")
        elif COUNTED.search(line):
            body = body_of(lines, n)
            if any(PAUSE.search(b) for b in body) and not any(MARK in b for b in body):
                findings.append(f"{shown}:{n + 1}: a wait bounded by a count of rounds, not by the clock")
    return findings


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        return 2
    root = sys.argv[1]
    folders = sys.argv[2:] or ["tests"]
    findings = []
    for folder in folders:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if d != "fixtures" or folder != "tests")
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(base, name)
                    findings += check_file(path, os.path.relpath(path, root))
    for line in findings:
        print(line)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
