#!/usr/bin/env python3
"""Runs the panes example on a throw-away X server with a tray manager, as a
user would meet it: the splash picture shows at the centre of the screen
while it starts, the form opens with its three panes, a click on the tray
icon hides the form and a second shows it again, and a right click ends the
application with exit code 0. The console lines are compared.

Usage: check.py MORVANE TRAY_MANAGER
"""
import os
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SPLASH = 0x008080  # the splash picture's teal field
EXPECTED = [
    "panes raised true true true",
    "tray Panes: click to hide or show, right-click to quit",
    "ready",
    "hidden",
    "shown",
    "bye",
]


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


def pixel(x, y):
    raw = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
    header_size, = struct.unpack(">I", raw[0:4])
    byte_order, = struct.unpack(">I", raw[28:32])
    bpp, = struct.unpack(">I", raw[44:48])
    bytes_per_line, = struct.unpack(">I", raw[48:52])
    ncolors, = struct.unpack(">I", raw[76:80])
    offset = header_size + ncolors * 12 + y * bytes_per_line + x * (bpp // 8)
    value = int.from_bytes(raw[offset:offset + bpp // 8], "little" if byte_order == 0 else "big")
    return value & 0xFFFFFF


def visible_form():
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Panes$"], capture_output=True)
    return r.returncode == 0 and r.stdout.strip() != b""


def main():
    morvane, manager_script = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="mrv_panes_")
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
    env["DISPLAY"] = os.environ["DISPLAY"] = ":" + number.decode().strip()
    children = [xvfb]
    try:
        manager_out = work + "/manager.out"
        with open(manager_out, "w") as out:
            children.append(subprocess.Popen(["/usr/bin/python3", manager_script], stdout=out, env=env))
        wait_for("tray manager", lambda: find(manager_out, "ready"))

        app_out = work + "/app.out"
        with open(app_out, "w") as out:
            app = subprocess.Popen([morvane, "_file=" + HERE + "/panes.xml"], stdout=out,
                                   stderr=subprocess.STDOUT, env=env)
        children.append(app)
        # The splash shows centred on the screen while start-up goes on (120 x 60,
        # teal above and below an orange band).
        wait_for("splash picture", lambda: pixel(512, 364) == SPLASH)
        wait_for("form", lambda: find(app_out, "ready"))
        wait_for("visible form", visible_form)
        docked = wait_for("tray icon", lambda: find(manager_out, "docked"))
        _, _, x, y = docked.split()

        def click(button, expect):
            subprocess.run(["xdotool", "mousemove", x, y, "click", button], check=True)
            wait_for(expect, lambda: find(app_out, expect))

        click("1", "hidden")
        wait_for("hidden form", lambda: not visible_form())
        time.sleep(0.7)  # past the double-click time
        click("1", "shown")
        wait_for("shown form", visible_form)
        click("3", "bye")
        code = app.wait(timeout=20)
        got = lines(app_out)
        print("\n".join(got), flush=True)
        if code != 0:
            fail("exit code %d" % code)
        if got != EXPECTED:
            fail("console lines differ from %s" % EXPECTED)
        print("ok", flush=True)
    finally:
        for child in reversed(children):
            if child.poll() is None:
                child.kill()
                child.wait()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
