#!/usr/bin/env python3
"""The tray icon of apps/tray.xml on a throw-away X server, as a user meets it.

The application starts before any tray manager exists; the manager
(../ui/tray_manager.py) starts later and still gets the icon. The icon shows
the document's 16x16 icon (green, read back with xwd) and a tip cut to 63
units; xdotool clicks give the script TrayClicked, TrayDoubleClicked and
TrayContextMenu; the first context click shows a JPEG (an entry without a
picture), the second clears trayIcon, which takes the entry away while the
application runs on. SIGTERM then ends it with exit code 0.

Usage: tray_x11.py MORVANE APPS_FOLDER
"""
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def fail(why):
    print("FAIL:", why, flush=True)
    sys.exit(1)


def wait_for(what, test, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        got = test()
        if got:
            return got
        time.sleep(0.05)
    fail("no " + what)


class Lines:
    """The lines a child writes to a file, read as they come."""

    def __init__(self, path):
        self.path = path

    def all(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return [l.rstrip("\r\n") for l in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def find(self, prefix):
        for line in self.all():
            if line.startswith(prefix):
                return line
        return None


def pixel(x, y):
    raw = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
    header_size, = struct.unpack(">I", raw[0:4])
    width, height = struct.unpack(">II", raw[16:24])
    byte_order, = struct.unpack(">I", raw[28:32])
    bpp, = struct.unpack(">I", raw[44:48])
    bytes_per_line, = struct.unpack(">I", raw[48:52])
    ncolors, = struct.unpack(">I", raw[76:80])
    offset = header_size + ncolors * 12 + y * bytes_per_line + x * (bpp // 8)
    chunk = raw[offset:offset + bpp // 8]
    value = int.from_bytes(chunk, "little" if byte_order == 0 else "big")
    return value & 0xFFFFFF


def main():
    morvane, apps = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="mrv_tray_x11_")
    os.makedirs(work + "/run", mode=0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=work + "/run", XDG_CONFIG_HOME=work + "/config",
               XDG_STATE_HOME=work + "/state", MORVANE_DISPLAY="x11")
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
    env["DISPLAY"] = ":" + number.decode().strip()
    os.environ["DISPLAY"] = env["DISPLAY"]
    children = [xvfb]
    try:
        app_out = work + "/app.out"
        with open(app_out, "w") as out:
            app = subprocess.Popen([morvane, "_file=" + apps + "/tray.xml"], stdout=out, stderr=subprocess.STDOUT,
                                   env=env)
        children.append(app)
        app_lines = Lines(app_out)
        wait_for("start", lambda: app_lines.find("init"))
        if app_lines.find("init") != "init 16x16 100":
            fail("start line: %s" % app_lines.find("init"))

        # The manager comes after the application.
        manager_out = work + "/manager.out"
        with open(manager_out, "w") as out:
            manager = subprocess.Popen(["/usr/bin/python3", HERE + "/../ui/tray_manager.py"], stdout=out, env=env)
        children.append(manager)
        manager_lines = Lines(manager_out)
        docked = wait_for("dock", lambda: manager_lines.find("docked"))
        _, _, x, y = docked.split()
        x, y = int(x), int(y)
        name = wait_for("name", lambda: manager_lines.find("name"))
        units = int(name.split()[2])
        if units != 63:
            fail("the tip has %d units: %s" % (units, name))
        wait_for("the icon's pixels", lambda: pixel(x, y) == 0x00FF00)

        def click(*words, expect):
            subprocess.run(["xdotool", "mousemove", str(x), str(y)] + list(words), check=True)
            wait_for(expect, lambda: app_lines.find(expect))

        click("click", "1", expect="clicked")
        time.sleep(0.7)  # past the double-click time
        click("click", "--repeat", "2", "--delay", "80", "1", expect="double")
        click("click", "3", expect="photo")
        if app_lines.find("photo") != "photo true":
            fail(app_lines.find("photo"))
        # A JPEG cannot be shown: the entry stays, without a picture.
        wait_for("the entry without a picture", lambda: pixel(x, y) == 0x000000)
        if manager_lines.find("undocked"):
            fail("the JPEG took the entry away")
        click("click", "3", expect="cleared")
        wait_for("the entry to go", lambda: manager_lines.find("undocked"))
        if app.poll() is not None:
            fail("the application ended with the entry")
        app.send_signal(signal.SIGTERM)
        code = app.wait(timeout=20)
        print("\n".join(app_lines.all()), flush=True)
        if code != 0:
            fail("exit code %d" % code)
        steps = [l for l in app_lines.all() if l in ("clicked", "double", "context")]
        if steps != ["clicked", "clicked", "double", "clicked", "context"]:
            fail("steps: %s" % steps)
        print("ok", flush=True)
    finally:
        for child in reversed(children):
            if child.poll() is None:
                child.kill()
                child.wait()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
