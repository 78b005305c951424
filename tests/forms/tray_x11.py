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
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE + "/../ui")
from xsession import fail, find, lines, pixel, start_xvfb, stop, wait_for  # noqa: E402


def main():
    morvane, apps = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="mrv_tray_x11_")
    os.makedirs(work + "/run", mode=0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=work + "/run", XDG_CONFIG_HOME=work + "/config",
               XDG_STATE_HOME=work + "/state", MORVANE_DISPLAY="x11")
    children = [start_xvfb(env)]
    try:
        app_out = work + "/app.out"
        with open(app_out, "w") as out:
            app = subprocess.Popen([morvane, "_file=" + apps + "/tray.xml"], stdout=out, stderr=subprocess.STDOUT,
                                   env=env)
        children.append(app)
        wait_for("start", lambda: find(app_out, "init"))
        if find(app_out, "init") != "init 16x16 100":
            fail("start line: %s" % find(app_out, "init"))

        # The manager comes after the application.
        manager_out = work + "/manager.out"
        with open(manager_out, "w") as out:
            manager = subprocess.Popen(["/usr/bin/python3", HERE + "/../ui/tray_manager.py"], stdout=out, env=env)
        children.append(manager)
        docked = wait_for("dock", lambda: find(manager_out, "docked"))
        _, _, x, y = docked.split()
        x, y = int(x), int(y)
        name = wait_for("name", lambda: find(manager_out, "name"))
        units = int(name.split()[2])
        if units != 63:
            fail("the tip has %d units: %s" % (units, name))
        wait_for("the icon's pixels", lambda: pixel(x, y) == 0x00FF00)

        def click(*words, expect):
            subprocess.run(["xdotool", "mousemove", str(x), str(y)] + list(words), check=True)
            wait_for(expect, lambda: find(app_out, expect))

        click("click", "1", expect="clicked")
        time.sleep(0.7)  # past the double-click time
        click("click", "--repeat", "2", "--delay", "80", "1", expect="double")
        click("click", "3", expect="photo")
        if find(app_out, "photo") != "photo true":
            fail(find(app_out, "photo"))
        # A JPEG cannot be shown: the entry stays, without a picture.
        wait_for("the entry without a picture", lambda: pixel(x, y) == 0x000000)
        if find(manager_out, "undocked"):
            fail("the JPEG took the entry away")
        click("click", "3", expect="cleared")
        wait_for("the entry to go", lambda: find(manager_out, "undocked"))
        if app.poll() is not None:
            fail("the application ended with the entry")
        app.send_signal(signal.SIGTERM)
        code = app.wait(timeout=20)
        print("\n".join(lines(app_out)), flush=True)
        if code != 0:
            fail("exit code %d" % code)
        steps = [l for l in lines(app_out) if l in ("clicked", "double", "context")]
        if steps != ["clicked", "clicked", "double", "clicked", "context"]:
            fail("steps: %s" % steps)
        print("ok", flush=True)
    finally:
        stop(children)
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
