"""Helpers of the Python drivers that run applications on a throw-away X
server: starting Xvfb, waiting for a condition, reading a child's lines from
its output file, and reading a screen pixel back with xwd."""
import os
import struct
import subprocess
import sys
import time


def fail(why):
    print("FAIL:", why, flush=True)
    sys.exit(1)


def wait_for(what, test, seconds=15):
    end = time.time() + seconds
    while time.time() < end:
        got = test()
        if got:
            return got
        time.sleep(0.05)
    fail("no " + what)


def lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [l.rstrip("\r\n") for l in f.read().splitlines()]
    except FileNotFoundError:
        return []


def find(path, prefix):
    return next((l for l in lines(path) if l.startswith(prefix)), None)


def start_xvfb(env):
    """Starts Xvfb on a display it picks itself; sets DISPLAY in env and in
    this process. Returns the server's process."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            fail("Xvfb did not start")
        number += chunk
    os.close(read)
    env["DISPLAY"] = os.environ["DISPLAY"] = ":" + number.decode().strip()
    return xvfb


def pixel(x, y):
    """The root window's colour at (x, y) as 0xRRGGBB, read with xwd."""
    raw = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
    header_size, = struct.unpack(">I", raw[0:4])
    byte_order, = struct.unpack(">I", raw[28:32])
    bpp, = struct.unpack(">I", raw[44:48])
    bytes_per_line, = struct.unpack(">I", raw[48:52])
    ncolors, = struct.unpack(">I", raw[76:80])
    offset = header_size + ncolors * 12 + y * bytes_per_line + x * (bpp // 8)
    value = int.from_bytes(raw[offset:offset + bpp // 8], "little" if byte_order == 0 else "big")
    return value & 0xFFFFFF


def stop(children):
    for child in reversed(children):
        if child.poll() is None:
            child.kill()
            child.wait()
