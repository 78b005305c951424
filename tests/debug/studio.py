#!/usr/bin/python3
"""A stand-in for the studio's debugger over reliable UDP.

It listens on 127.0.0.1:50000, starts the morvane program on a fixture with
the debug arguments, and plays one case of the table below: what it sends and
the batches it expects back. It prints one line per check and exits 0 when
every check held.

Usage: studio.py MORVANE CASE
"""
import fcntl
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "debugclient"))

from session import Session, SessionError  # noqa: E402
from valueform import Named, UNSET, plain, u32  # noqa: E402

APP = "D0000000000000000000000000000001"
MOD = "D0000000000000000000000000000002"
FIXTURE = os.path.join(HERE, "apps", "steps.xml")
# The form fixture, its form module and its button's module.
HANDLERS = os.path.join(HERE, "apps", "handlers.xml")
FORM_MOD = "D0000000000000000000000000000013"
BUTTON_MOD = "D0000000000000000000000000000015"

failures = []


def check(ok, text):
    print(("ok " if ok else "FAIL ") + text, flush=True)
    if not ok:
        failures.append(text)


class App:
    """The application under the debugger, its output read on a thread."""

    def __init__(self, loader, args, fixture=FIXTURE, env=None):
        wrap = os.environ.get("STUDIO_WRAP", "").split()
        self.proc = subprocess.Popen(wrap + [loader, "_file=" + fixture] + args, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)
        self.out = b""
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for chunk in iter(lambda: self.proc.stdout.read1(4096), b""):
            self.out += chunk

    def finish(self, session=None, seconds=30):
        deadline = time.time() + seconds
        while self.proc.poll() is None and time.time() < deadline:
            if session:
                session.idle(0.1)
            else:
                time.sleep(0.1)
        if self.proc.poll() is None:
            self.proc.kill()
        code = self.proc.wait()
        self.reader.join(5)
        return code

    def text(self):
        return self.out.decode("utf-8", "replace")


def start_batch(lines, wait_request=True):
    messages = []
    if wait_request:
        messages.append(("DebugPropertyRequest", [Named([("JSObjId", u32(-1)), ("Count", -1), ("Wait", True)])]))
    messages += [("DebugBreakClearAll", UNSET),
                 ("DebugBreakSet", [[MOD, line] for line in lines]),
                 ("DebugStart", Named([("SessionId", 7)]))]
    return messages


def frames(batch):
    return plain(batch.get("DebugCallStack"))


def top(batch):
    return frames(batch)[0]


def items(batch, key):
    props = batch.get("DebugProperties")
    return plain(props.get(key)) if props is not None and props.get(key) is not None else None


def by_name(item_list):
    return {it[1]: it for it in item_list}


def request_props(s, ids, count=-1):
    s.send(("DebugPropertyRequest", [Named([("JSObjId", u32(i)), ("Count", count)]) for i in ids]))
    return s.wait_for("DebugProperties")


def continue_(s, sso=None):
    s.send(("DebugContinue", Named([("SSO", ord(sso))]) if sso else Named()))


def next_break(s, sso=None):
    """Goes on (a step with sso) and answers the batch of the next break."""
    continue_(s, sso)
    return s.wait_for("DebugBreak")


def run_to_end(s, app):
    """Goes on, and the application ends with 0."""
    continue_(s)
    check(app.finish(s) == 0, "the application ends with 0")


def connect(s, app):
    req = s.wait_for("DebugSessionRequest")
    return req.get("DebugSessionRequest")


# --- cases ------------------------------------------------------------------------------

def case_held_start(s, app):
    req = connect(s, app)
    check(req.get("AppId") == APP, "session request names the application %r" % req.get("AppId"))
    check(req.get("Name") == "DebugSteps", "session request names it by name")
    s.send(("DebugAppTransfer", UNSET))
    doc = s.wait_for("DebugApp").get("DebugApp")
    check(isinstance(doc, bytes) and len(doc) > 100 and ("DebugSteps".encode("utf-16-le") in doc or b"DebugSteps" in doc),
          "DebugApp carries the application document (%d bytes)" % len(doc or b""))
    s.idle(1.0)
    check("top level runs" not in app.text() and "done" not in app.text(), "nothing runs before DebugStart")
    s.send(*start_batch([12]))
    b = s.wait_for("DebugBreak")
    names = [n.lower() for n in b.names()]
    check(names[:3] == ["debugbreak", "debugcallstack", "debugproperties"],
          "break, call stack and the waiting properties in one batch: %r" % b.names())
    f = frames(b)[0]
    check(f[0] == MOD and f[1] == "onInit" and f[2] == 12, "stopped in onInit at line 12: %r" % (f[:3],))
    check(isinstance(f[4], int) and f[4] > 0 and f[6] > 0, "the frame has a call object and an id")
    local = by_name(items(b, "%08x" % f[4]) or [])
    check("data" in local and local["data"][0] & 0x150 == 0x150, "data is a local object with members")
    check("r" in local and local["r"][0] & 0x10, "r is a local")
    continue_(s)
    code = app.finish(s)
    check(code == 0, "the application ends with 0 (%d)" % code)
    check("done 10" in app.text(), "the logic ran to its end")


def case_clientwait_upper(s, app):
    connect(s, app)
    s.send(*start_batch([], wait_request=False))
    code = app.finish(s)
    check(code == 0 and "done 10" in app.text(), "CLIENTWAIT in capitals debugs too")


def case_blank_line(s, app):
    connect(s, app)
    s.send(*start_batch([13], wait_request=False))
    b = s.wait_for("DebugBreakFixup")
    check(plain(b.get("DebugBreakFixup")) == [[MOD, 13, 14]], "blank line 13 moves to 14")
    check(b.get("BreakOnStart") is True, "BreakOnStart comes with the first fix-up")
    if b.get("DebugBreak", "none") == "none":
        b = s.wait_for("DebugBreak")
    first = top(b)
    check(first[2] == 20, "break on start stops at the first line that runs: %r" % first[2])
    s.send(("DebugBreakSet", [[MOD, 500]]))
    b = s.wait_for("DebugBreakFixup")
    check(plain(b.get("DebugBreakFixup")) == [[MOD, 500, -1]], "a line past the module places nothing")
    check(b.get("BreakOnStart") is None, "BreakOnStart comes once")
    b = next_break(s)
    check(top(b)[2] == 14, "then the break point stops at line 14: %r" % top(b)[2])
    run_to_end(s, app)


def case_steps(s, app):
    connect(s, app)
    s.send(*start_batch([12], wait_request=False))
    b = s.wait_for("DebugBreak")
    expected = [("n", "outer", 6, 2), ("n", "inner", 2, 3), ("o", "inner", 3, 3), ("u", "outer", 7, 2),
                ("o", "outer", 8, 2), ("u", "onInit", 14, 1)]
    for sso, fn, line, depth in expected:
        b = next_break(s, sso)
        f = frames(b)
        check((f[0][1], f[0][2], len(f)) == (fn, line, depth),
              "%s lands in %s line %d depth %d: %r" % (sso, fn, line, depth, (f[0][1], f[0][2], len(f))))
    # A pause stops at the next line; a continue without a step keeps it.
    s.send(("DebugPause", UNSET))
    b = next_break(s)
    check(top(b)[2] == 15, "a pause stops at the next line: %r" % top(b)[2])
    run_to_end(s, app)


def case_properties(s, app):
    connect(s, app)
    s.send(*start_batch([20, 12, 3, 17], wait_request=False))
    b = s.wait_for("DebugBreak")
    f = frames(b)[0]
    check(f[2] == 20 and f[4] == 0, "top-level code has call object 0")
    b = request_props(s, [-1])
    check(items(b, "00000000") == [], "its variables are an empty entry under 00000000")
    b = next_break(s)
    f = frames(b)[0]
    b2 = request_props(s, [f[4]])
    local = by_name(items(b2, "%08x" % f[4]))
    data = local["data"]
    check(data[0] == 0x1 | 0x10 | 0x40 | 0x100 and data[2] == "(Object)", "data: flags %#x %r" % (data[0], data[2]))
    data_id = data[3]
    b3 = request_props(s, [data_id, data_id])
    check(len(b3.get("DebugProperties")) == 1, "two requests for one object give one entry")
    members = items(b3, "%08x" % data_id)
    check([m[1] for m in members] == ["name", "size", "nested"], "members in definition order, no functions")
    check(members[0][2] == "box" and members[1][2] == 3, "member values")
    check(members[2][0] & 0x140 == 0x140, "nested object has listable members")
    check([m[0] & 0x80 for m in members] == [0, 0, 0x80], "0x80 marks the last item")
    check(not s.idle(0.3), "and one reply")
    b4 = request_props(s, [data_id], count=1)
    check(len(items(b4, "%08x" % data_id)) == 1, "Count limits the reply")
    b = next_break(s)
    f = frames(b)[0]
    check(f[1] == "inner" and f[2] == 3, "stopped in inner")
    local = by_name(items(request_props(s, [f[4]]), "%08x" % f[4]))
    check(local["a"][0] & 0x8 and local["a"][2] == 4, "a is an argument: %r" % local.get("a"))
    check(local["twice"][0] & 0x10 and local["twice"][2] == 8, "twice is a local")
    b = next_break(s)
    check(top(b)[2] == 17, "stopped at line 17")
    b5 = request_props(s, [data_id])
    check(items(b5, "%08x" % data_id) == [], "an object id of an earlier break names nothing")
    f = frames(b)[0]
    local = by_name(items(request_props(s, [f[4]]), "%08x" % f[4]))
    check(local["me"][2] == "(app-Application)", "a runtime object shows its type: %r" % local["me"][2])
    run_to_end(s, app)


def case_continue_then_set(s, app):
    # The studio's Continue: the continue, then the break points, in one batch.
    connect(s, app)
    s.send(*start_batch([12], wait_request=False))
    b = s.wait_for("DebugBreak")
    check(top(b)[2] == 12, "stopped at line 12")
    s.send(("DebugContinue", Named()), ("DebugBreakClearAll", UNSET), ("DebugBreakSet", [[MOD, 3], [MOD, 17]]))
    b = s.wait_for("DebugBreak")
    check((top(b)[1], top(b)[2]) == ("inner", 3), "a break point set after the continue stops: %r" % (top(b)[:3],))
    b = next_break(s)
    check(top(b)[2] == 17, "and the next one: %r" % top(b)[2])
    run_to_end(s, app)


def case_evaluate(s, app):
    connect(s, app)
    s.send(*start_batch([3], wait_request=False))
    b = s.wait_for("DebugBreak")
    frame_id = top(b)[6]
    s.send(("DebugExecImmediate", Named([("FrameId", frame_id), ("code", "a + twice")])))
    r = s.wait_for("DebugExecImmediateRes").get("DebugExecImmediateRes")
    check(r.get("res") == 12, "evaluation in the frame: %r" % r)
    s.send(("DebugExecImmediate", Named([("FrameId", -1), ("code", "'x' + (2 * 3) + typeof a")])))
    r = s.wait_for("DebugExecImmediateRes").get("DebugExecImmediateRes")
    check(r.get("res") == "x6undefined", "evaluation in the global scope: %r" % r)
    s.send(("DebugExecImmediate", Named([("FrameId", frame_id), ("code", "a +* 2")])))
    b = s.wait_for("DebugExecImmediateRes")
    r = b.get("DebugExecImmediateRes")
    check(isinstance(r.get("err"), str) and r.get("line") == 1 and r.get("col") == 3,
          "a syntax error answers err, line and col (the offset of '*'): %r" % r)
    s.send(("DebugExecImmediate", Named([("FrameId", frame_id), ("code", "a; throw new Error('e')")])))
    r = s.wait_for("DebugExecImmediateRes").get("DebugExecImmediateRes")
    check(isinstance(r.get("err"), str) and r.get("line") == 1 and r.get("col") == 9,
          "a run-time error's column has the same base (the offset of new): %r" % r)
    check(b.get("DebugBreak", "none") == "none", "and no new break")
    got = s.idle(0.5)
    check(not any(n.lower() == "debugbreak" for g in got for n in g.names()), "no break follows")
    run_to_end(s, app)


def case_function_names(s, app):
    # Each break, in the order the lines run: the names of the whole call
    # stack, innermost first. A function takes the name it was declared
    # with, or the property or variable it was defined for; a callback and a
    # function stored into a member afterwards have none, as has top-level
    # code.
    stops = [(48, ["", "countAll", ""]),
             (44, ["later", "", "countAll", ""]),
             (38, ["twice", "later", "", "countAll", ""]),
             (31, ["bump", "later", "", "countAll", ""]),
             (41, ["", "later", "", "countAll", ""]),
             (35, ["reset", "countAll", ""])]
    connect(s, app)
    s.send(*start_batch([line for line, _ in stops], wait_request=False))
    for line, names in stops:
        b = s.wait_for("DebugBreak")
        f = frames(b)
        check((f[0][2], [x[1] for x in f]) == (line, names),
              "line %d: the stack is named %r: %r" % (line, names, [(x[1], x[2]) for x in f]))
        if line == 31:
            # A function value shown by an evaluation carries the same name.
            for code, shown in [("counter.bump", "(function bump)"), ("counter.reset", "(function reset)"),
                                ("counter.log", "(function )"), ("later", "(function later)")]:
                s.send(("DebugExecImmediate", Named([("FrameId", f[0][6]), ("code", code)])))
                r = s.wait_for("DebugExecImmediateRes").get("DebugExecImmediateRes")
                check(r.get("res") == shown, "%s shows as %r: %r" % (code, shown, r))
        continue_(s)
    check(app.finish(s) == 0, "the application ends with 0")


def case_error(s, app):
    connect(s, app)
    s.send(*start_batch([], wait_request=False))
    b = s.wait_for("DebugBreak")
    e = b.get("DebugError")
    check(e is not None, "an uncaught error breaks with DebugError")
    if e is not None:
        check("boom" in e.get("Desc") and e.get("Mod") == MOD and e.get("Line") == 15, "error fields: %r" % e)
        check(e.get("Flags") & 2 == 2 and isinstance(e.get("Num"), int) and isinstance(e.get("Col"), int),
              "flags, number and column")
        # "throw new Error" at line 15: the column is the offset of "new" from the line start.
        check(e.get("Col") == 51, "the column counts from 0, as for syntax errors: %r" % e.get("Col"))
    f = frames(b)
    check([(x[1], x[2]) for x in f] == [("onInit", 15)], "the break holds onInit at the throw: %r" % f)
    if f:
        local = by_name(items(request_props(s, [f[0][4]]), "%08x" % f[0][4]) or [])
        check("r" in local and local["r"][2] == 10, "the frame is live: its locals answer: %r" % local.get("r"))
    s.send(("DebugAbort", UNSET))
    check(app.finish(s) == 1, "abort after the error ends with 1")


def case_error_deep(s, app):
    connect(s, app)
    s.send(*start_batch([], wait_request=False))
    b = s.wait_for("DebugBreak")
    e = b.get("DebugError")
    check(e is not None and e.get("Desc") == "deep" and e.get("Line") == 22, "the error: %r" % e)
    f = frames(b)
    check([(x[1], x[2]) for x in f] == [("nested", 22), ("nested", 23), ("nested", 23), ("", 27)],
          "the whole call stack at the throw: %r" % [(x[1], x[2]) for x in f])
    if f:
        local = by_name(items(request_props(s, [f[0][4]]), "%08x" % f[0][4]) or [])
        check("depth" in local and local["depth"][2] == 0, "the throwing frame's locals: %r" % local.get("depth"))
    continue_(s)
    code = app.finish(s)
    check("Uncaught Exception Error" in app.text() and "deep" in app.text(), "the error box follows once")
    check(app.text().count("Uncaught Exception Error") == 1, "and only once")
    check(code == 1, "the application ends with 1 (%r)" % code)


def case_error_caught(s, app):
    connect(s, app)
    s.send(*start_batch([], wait_request=False))
    got = []
    deadline = time.time() + 30
    while app.proc.poll() is None and time.time() < deadline:
        got += s.idle(0.1)
    got += s.idle(0.5)
    code = app.finish(s)
    check(not any(n.lower() == "debugbreak" for g in got for n in g.names()), "a caught exception does not break")
    check("caught deep" in s.output.decode("utf-8"), "the script caught it: %r" % s.output)
    check(code == 0 and "done 10" in app.text(), "and ran to its end (%r)" % code)


def case_error_continue(s, app):
    connect(s, app)
    s.send(*start_batch([], wait_request=False))
    b = s.wait_for("DebugBreak")
    check(b.get("DebugError") is not None, "the error breaks")
    continue_(s)
    code = app.finish(s)
    # Then the error is reported as without a debugger: the error box, whose
    # headless answer closes the application.
    check("Uncaught Exception Error" in app.text() and "boom" in app.text(), "the error box follows")
    check(code == 1, "and the application ends with 1 (%r)" % code)


def case_output(s, app):
    connect(s, app)
    s.send(*start_batch([], wait_request=False))
    app.finish(s)
    s.idle(1.5)
    text = s.output.decode("utf-8")
    check(text.find("top level runs") >= 0 and text.find("top level runs") < text.find("result 10"),
          "debug output arrives whole and in order: %r" % text)
    check(all(len(b) == 1 for b in s.output_batches), "in batches of its own")


def case_abort_in_break(s, app):
    connect(s, app)
    s.send(*start_batch([12], wait_request=False))
    s.wait_for("DebugBreak")
    s.send(("DebugAbort", UNSET))
    code = app.finish(s)
    check(code == 1, "DebugAbort during a break ends the application with 1 (%d)" % code)
    check("done" not in app.text(), "the held script does not go on")


def case_step_arg(s, app):
    connect(s, app)
    s.send(*start_batch([], wait_request=False))
    b = s.wait_for("DebugBreak")
    check(top(b)[2] == 20, "_debug_step=1 breaks at the first line: %r" % top(b)[2])
    run_to_end(s, app)


def case_no_link(s, app):
    code = app.finish(s, 20)
    check(s.peer is None, "nobody is contacted")
    check(code == 0 and "done 10" in app.text(), "the application runs normally")


def case_pid_wins(s, app):
    s.idle(2.0)
    check(s.peer is None, "with _debug_pid the socket is not used")
    app.proc.kill()
    app.finish()


class XDisplay:
    """A private X server for a case whose application shows a form."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24", "-nolisten",
                                      "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            for chunk in iter(lambda: pipe.read(1), b""):
                if chunk == b"\n":
                    break
                number += chunk
        self.name = ":" + number.decode()

    def env(self):
        env = dict(os.environ, DISPLAY=self.name, MORVANE_DISPLAY="x11")
        return env

    def xdotool(self, *args):
        return subprocess.run(["timeout", "60", "xdotool"] + list(args), env=self.env(), capture_output=True,
                              text=True).stdout

    def stop(self):
        self.proc.terminate()
        self.proc.wait(30)


def click_window(s, x, caption):
    """Clicks the middle of the window named caption as a user does (the
    pointer moves there, then the button is pressed), serving the session
    meanwhile."""
    window = ""
    deadline = time.time() + 60
    while not window and time.time() < deadline:
        window = x.xdotool("search", "--onlyvisible", "--name", caption).split("\n")[0].strip()
        if not window:
            s.idle(0.1)
    check(window != "", "the form %r shows" % caption)
    geometry = dict(line.split("=", 1) for line in x.xdotool("getwindowgeometry", "--shell", window).split())
    cx = int(geometry["X"]) + int(geometry["WIDTH"]) // 2
    cy = int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2
    x.xdotool("mousemove", str(cx), str(cy))
    x.xdotool("click", "1")


# Each kind of function a form calls, in the order its break points are met:
# the module, line and function of the stop, its arguments and locals, and
# the members "this" shows (or, for an element, its name path).
HANDLER_STOPS = [
    ("the form's event handler", FORM_MOD, 19, "onAfterOpen", {}, {"opened": "open"}, ("path", "DebugHandlers.frmMain")),
    ("a method called from the click handler", FORM_MOD, 6, "bump", {"by": 2}, {"next": 3}, ("members", {"n": 3})),
    ("a nested function", FORM_MOD, 12, "square", {"v": 3}, {"sq": 9}, None),
    ("a module function", FORM_MOD, 15, "total", {"base": 3}, {"sum": 10}, None),
    ("the button's click handler", BUTTON_MOD, 4, "onClicked", {"ByUser": True}, {"clicks": 3, "result": 10},
     ("path", "DebugHandlers.frmMain.pbGo")),
]


def case_handlers(s, app):
    connect(s, app)
    s.send(*start_batch([], wait_request=False)[:1],
           ("DebugBreakSet", [[mod, line] for _, mod, line, *_ in HANDLER_STOPS]),
           ("DebugStart", Named([("SessionId", 7)])))
    for what, mod, line, name, args, local_values, this in HANDLER_STOPS:
        b = s.wait_for("DebugBreak", 60)
        f = top(b)
        check((f[0], f[1], f[2]) == (mod, name, line), "%s: stopped in %s at line %d: %r" % (what, name, line, f[:3]))
        check(f[4] > 0, "%s: the frame has its variables (call object %r)" % (what, f[4]))
        variables = by_name(items(request_props(s, [f[4]]), "%08x" % f[4]) or [])
        for key, value in args.items():
            got = variables.get(key)
            check(got is not None and got[0] & 0x8 and got[2] == value, "%s: argument %s = %r: %r" % (what, key, value, got))
        for key, value in local_values.items():
            got = variables.get(key)
            check(got is not None and got[0] & 0x10 and got[2] == value, "%s: local %s = %r: %r" % (what, key, value, got))
        check(f[5] > 0, "%s: \"this\" is an object (%r)" % (what, f[5]))
        if this and this[0] == "path":
            check(f[3] == this[1], "%s: \"this\" is %s: %r" % (what, this[1], f[3]))
        elif this and this[0] == "members":
            members = by_name(items(request_props(s, [f[5]]), "%08x" % f[5]) or [])
            for key, value in this[1].items():
                got = members.get(key)
                check(got is not None and got[2] == value, "%s: this.%s = %r: %r" % (what, key, value, got))
        # The Variables panel asks for the top frame's by -1 and -2 too.
        b2 = request_props(s, [-1, -2])
        check(items(b2, "%08x" % f[4]) is not None and items(b2, "%08x" % f[5]) is not None,
              "%s: the top frame's variables and \"this\" answer by -1 and -2" % what)
        continue_(s)
        if name == "onAfterOpen":
            click_window(s, app.display, "Handlers")
    check(app.finish(s) == 0, "the application ends with 0")
    check("clicked 3 10" in s.output.decode("utf-8"), "the click handler ran to its end: %r" % s.output)


BASE = ["_debug_mode=clientwait", "_debug_address=127.0.0.1"]
CASES = {
    "held_start": (BASE, case_held_start),
    "clientwait_upper": (["_debug_mode=CLIENTWAIT", "_debug_address=127.0.0.1"], case_clientwait_upper),
    "blank_line": (BASE, case_blank_line),
    "steps": (BASE, case_steps),
    "properties": (BASE, case_properties),
    "continue_then_set": (BASE, case_continue_then_set),
    "evaluate": (BASE, case_evaluate),
    "function_names": (BASE + ["mode=names"], case_function_names),
    "error": (BASE + ["mode=error"], case_error),
    "error_deep": (BASE + ["mode=deep"], case_error_deep),
    "error_caught": (BASE + ["mode=caught"], case_error_caught),
    "output": (BASE, case_output),
    "error_continue": (BASE + ["mode=error"], case_error_continue),
    "abort_in_break": (BASE, case_abort_in_break),
    "step_arg": (BASE + ["_debug_step=1"], case_step_arg),
    "no_mode": (["_debug_address=127.0.0.1"], case_no_link),
    "other_mode": (["_debug_mode=attach", "_debug_address=127.0.0.1"], case_no_link),
    "pid_wins": (BASE + ["_debug_pid=%d" % os.getpid()], case_pid_wins),
    "handlers": (BASE, case_handlers),
}
# Cases whose application shows a form: their fixture, run on a private X
# server.
FORM_CASES = {"handlers": HANDLERS}


def main():
    loader, name = sys.argv[1], sys.argv[2]
    args, run = CASES[name]
    # The studio's port is fixed: sessions of parallel runs take turns, unless
    # this one has a network of its own.
    if os.environ.get("STUDIO_PRIVATE_NET") != "1":
        lock = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), "morvane-debug-port-50000.lock"), "a")
        fcntl.flock(lock, fcntl.LOCK_EX)
    s = Session()
    display = XDisplay() if name in FORM_CASES else None
    if display:
        app = App(loader, args, FORM_CASES[name], display.env())
    else:
        app = App(loader, args)
    app.display = display
    try:
        run(s, app)
    except SessionError as e:
        check(False, "session: %s" % e)
    finally:
        if app.proc.poll() is None:
            app.proc.kill()
            app.finish()
        if display:
            display.stop()
    if failures:
        print("--- application output ---\n" + app.text(), flush=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
