#!/usr/bin/python3
"""A command-line debugger for Morvane applications.

It listens for the application on reliable UDP (loopback, port 50000 unless
--port says otherwise), starts the application's command with the debug
arguments added, sets one break point, and at the break prints the call
stack and the locals, steps as told, evaluates expressions in the stopped
frame, clears the break points and lets the application run to its end.

  morvane_debug.py --break GUID:LINE [--step o] [--step n] [--eval EXPR]
                   -- /path/to/morvane _file=app.xml

Steps: n (next line, into calls), o (over calls), u (out of the function).
Line numbers count from 0, at the line that opens the module's text.
The application's output, its debug output and its exit code are printed at
the end.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from session import Session, SessionError  # noqa: E402
from valueform import Named, UNSET, plain, u32  # noqa: E402


def show(value):
    if value is UNSET:
        return "undefined"
    if isinstance(value, str):
        return '"%s"' % value
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


FLAG_ARG, FLAG_LOCAL, FLAG_OBJECT = 0x8, 0x10, 0x40


class Debugger:
    def __init__(self, session):
        self.s = session

    def frames(self, batch):
        return plain(batch.get("DebugCallStack")) or []

    def print_stack(self, batch):
        print("stack:")
        for f in self.frames(batch):
            name = f[1] or "(top level)"
            print("  %s at %s:%d" % (name, f[0], f[2]))

    def print_locals(self, batch, frame):
        key = "%08x" % frame[4]
        props = batch.get("DebugProperties")
        items = plain(props.get(key)) if props is not None and props.get(key) is not None else None
        if items is None:
            self.s.send(("DebugPropertyRequest", [Named([("JSObjId", u32(frame[4])), ("Count", -1)])]))
            items = plain(self.s.wait_for("DebugProperties").get("DebugProperties").get(key)) or []
        print("locals:")
        for it in items:
            kind = "argument" if it[0] & FLAG_ARG else "local"
            print("  %s %s = %s" % (kind, it[1], show(it[2])))

    def where(self, batch):
        f = self.frames(batch)[0]
        return "%s line %d (depth %d)" % (f[1] or "(top level)", f[2], len(self.frames(batch)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("--port", type=int, default=50000)
    parser.add_argument("--break", dest="brk", required=True, help="MODULE-GUID:LINE")
    parser.add_argument("--step", action="append", default=[], choices=["n", "o", "u"])
    parser.add_argument("--eval", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = [c for c in args.command if c != "--"]
    if not command:
        parser.error("the application's command is missing")
    module, line = args.brk.rsplit(":", 1)

    session = Session(args.port)
    app = subprocess.Popen(command + ["_debug_mode=clientwait", "_debug_address=127.0.0.1"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    d = Debugger(session)
    try:
        req = session.wait_for("DebugSessionRequest").get("DebugSessionRequest")
        print("session with %s (%s)" % (req.get("Name"), req.get("AppId")))
        session.send(("DebugPropertyRequest", [Named([("JSObjId", u32(-1)), ("Count", -1), ("Wait", True)])]),
                     ("DebugBreakClearAll", UNSET),
                     ("DebugBreakSet", [[module, int(line)]]),
                     ("DebugStart", Named([("SessionId", 1)])))
        batch = session.wait_for("DebugBreak")
        print("break at " + d.where(batch))
        d.print_stack(batch)
        d.print_locals(batch, d.frames(batch)[0])
        for step in args.step:
            session.send(("DebugContinue", Named([("SSO", ord(step))])))
            batch = session.wait_for("DebugBreak")
            print("step %s: %s" % (step, d.where(batch)))
        frame = d.frames(batch)[0]
        if args.step:
            d.print_locals(batch, frame)
        for expr in args.eval:
            session.send(("DebugExecImmediate", Named([("FrameId", frame[6]), ("code", expr)])))
            res = session.wait_for("DebugExecImmediateRes").get("DebugExecImmediateRes")
            if res.get("err") is not None:
                print("eval %s: error %s (line %s, column %s)" % (expr, res.get("err"), res.get("line"),
                                                                 res.get("col")))
            else:
                print("eval %s = %s" % (expr, show(res.get("res"))))
        session.send(("DebugBreakClearAll", UNSET), ("DebugContinue", Named()))
        print("continue")
        while app.poll() is None:
            session.idle(0.1)
        session.idle(1.2)
    except SessionError as e:
        print("debug session failed: %s" % e)
        app.kill()
    code = app.wait()
    for text in app.stdout.read().decode("utf-8", "replace").splitlines():
        print("application output: " + text)
    for text in session.output.decode("utf-8", "replace").splitlines():
        print("debug output: " + text)
    print("exit code %d" % code)
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
