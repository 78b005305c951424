#!/usr/bin/env python3
"""Whole processes side by side: morvane against a reference program on the
same task, run in turn (paired) so that the machine's drift hits both alike.

    bench/paired_process.py startup [build folder] [rounds]
        a console application printing one line, against `python3 -c pass`
    bench/paired_process.py load [build folder] [rounds] [element count]
        an application of many empty elements loaded, started and ended,
        against Python's ElementTree parsing the same file

Prints, for each program, the median wall time and the median peak resident
size over the rounds (os.wait4's ru_maxrss of each child), and the ratio of
the medians. Measure with a Release build: other builds carry the
consistency checks.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read()
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} ended with {proc.returncode}: {err.decode(errors='replace')}")
    return wall, usage.ru_maxrss * 1024


def write_startup(folder):
    path = os.path.join(folder, "hello.xml")
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<app-Application Name="Hello" GUID="B6800000000000000000000000000001">\n'
                '    <app-ScriptModule Name="Main">function onInit() { cout.printLine("hello"); shutdown(0); }'
                '</app-ScriptModule>\n</app-Application>\n')
    return path


def write_load(folder, count):
    path = os.path.join(folder, "app.xml")
    with open(path, "w", newline="") as f:
        f.write('<?xml version="1.0"?>\r\n<app-Application Name="Big" GUID="B1600000000000000000000000000001">\r\n')
        f.write('    <app-ScriptModule Name="Main">function onInit() { shutdown(0); }</app-ScriptModule>\r\n')
        f.write('    <app-Folder/>\r\n' * count)
        f.write('</app-Application>\r\n')
    return path


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("startup", "load"):
        sys.exit(__doc__)
    mode = sys.argv[1]
    build = sys.argv[2] if len(sys.argv) > 2 else "build"
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else (21 if mode == "startup" else 5)
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1000000
    morvane = os.path.realpath(os.path.join(build, "loader", "morvane"))
    if not os.access(morvane, os.X_OK):
        sys.exit(f"no {morvane}")
    with tempfile.TemporaryDirectory(prefix="mrv_paired_") as folder:
        if mode == "startup":
            doc = write_startup(folder)
            programs = [("morvane", [morvane, "_file=" + doc]), ("python3 -c pass", [sys.executable, "-c", "pass"])]
            print("a console application printing one line")
        else:
            doc = write_load(folder, count)
            programs = [("morvane", [morvane, "_file=" + doc]),
                        ("ElementTree", [sys.executable, "-c",
                                         "import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])", doc])]
            print(f"{count} empty elements, {os.path.getsize(doc)} bytes")
        # One untimed run of each first: the files and programs are in the
        # page cache for every round alike.
        for _, argv in programs:
            run(argv, folder)
        walls = {name: [] for name, _ in programs}
        peaks = {name: [] for name, _ in programs}
        for _ in range(rounds):
            for name, argv in programs:
                wall, peak = run(argv, folder)
                walls[name].append(wall)
                peaks[name].append(peak)
        print(f"{rounds} rounds, medians (load average {os.getloadavg()[0]:.1f} at the end)")
        for name, _ in programs:
            print(f"  {name}: {statistics.median(walls[name]) * 1000:.1f} ms wall "
                  f"(min {min(walls[name]) * 1000:.1f}), {statistics.median(peaks[name]) / 1048576:.1f} MiB peak")
        a, b = programs[0][0], programs[1][0]
        print(f"  {a} / {b}: {statistics.median(walls[a]) / statistics.median(walls[b]):.2f}x time")
        if mode == "load":
            print(f"  bytes per element at the peak: {statistics.median(peaks[a]) / count:.0f}")


if __name__ == "__main__":
    main()
