#!/usr/bin/env python3
"""Runs the sysinfo example with a few input lines and compares what it
prints with Python's own os.uname() and zlib.crc32()."""
import os
import subprocess
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))
lines = ["hello world", "", "The quick brown fox jumps over the lazy dog", "12345"]
run = subprocess.run([sys.argv[1], "_file=" + os.path.join(here, "sysinfo.xml")],
                     input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=60,
                     env=dict(os.environ, MORVANE_DISPLAY="headless"))
got = run.stdout.replace("\r\n", "\n")
u = os.uname()
expected = "".join([
    "sysname %s\n" % u.sysname,
    "nodename %s\n" % u.nodename,
    "release %s\n" % u.release,
    "version %s\n" % u.version,
    "machine %s\n" % u.machine,
] + ["crc32 %d %s\n" % (zlib.crc32(line.encode()), line) for line in lines])
sys.stdout.write(got)
if run.returncode != 0 or got != expected:
    sys.stderr.write("exit code %d\nexpected:\n%s\nstderr:\n%s\n" % (run.returncode, expected, run.stderr))
    sys.exit(1)
