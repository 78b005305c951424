#!/usr/bin/env python3
"""Runs the panes example on a throw-away X server with a tray manager, as a
user would meet it: the splash picture shows at the centre of the screen
while it starts, the form opens with its three panes, a click on the tray
icon hides the form and a second shows it again, and a right click ends the
application with exit code 0. The console lines are compared.

Usage: check.py MORVANE TRAY_MANAGER
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The drivers' helpers sit beside the tray manager.
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[2])))
from xsession import fail, find, lines, pixel, start_xvfb, stop, wait_for  # noqa: E402
SPLASH = 0x008080  # the splash picture's teal field
EXPECTED = [
    "panes raised true true true",
    "tray Panes: click to hide or show, right-click to quit",
    "ready",
    "hidden",
    "shown",
    "bye",
]


def visible_form():
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Panes$"], capture_output=True)
    return r.returncode == 0 and r.stdout.strip() != b""


def main():
    morvane, manager_script = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="mrv_panes_")
    os.makedirs(work + "/run", mode=0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=work + "/run", XDG_CONFIG_HOME=work + "/config",
               XDG_STATE_HOME=work + "/state", MORVANE_DISPLAY="x11")
    children = [start_xvfb(env)]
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
        stop(children)
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
