#!/usr/bin/env python3
"""Finds waits in the tests and example scripts that a loaded machine can break.

A test waits for the event itself, bounded by the clock (tests/TestWait.h,
the pumps of tests/ui/Fixture.h; in a shell script, wait_until of
examples/x11run.sh). Two shapes are refused:
  - a loop bounded by a count of rounds whose body pauses
    (`for (int i = 0; i < 200 && !done; ++i) sleep_for(...)`, or poll(..., 100)
    with a time-out standing for the round's length; or in a script
    `for i in $(seq 100); do grep -q ready out && break; sleep 0.1; done`): on
    a loaded machine the count runs out before the event comes, or a pause
    that ends early makes it run out at once. A script's loop that reads the
    clock (`date +%s`, $SECONDS) is bounded by it;
  - a fixed pause standing in for an event (`PumpUntil(300, [] { return false; })`,
    or a script's `sleep 0.3` outside such a loop). The pauses of an xdotool
    gesture (`xdotool mousemove X Y sleep 0.1 click 1`) are the user's pace,
    not a wait.
A test also never waits for a child process without a bound: the end of a
child is waited for through tests/Shell.h (testshell::Run, System, Spawned,
WaitChild, EndChild), which bounds the wait and kills what outlives it. In C++
tests, `waitpid` without WNOHANG, `wait(&status)`, `system(...)` and `pclose`
are refused (Shell.h itself, the one runner, excepted).
A line that means its fixed time (a double-click interval to let pass, say)
says so with `wait-by-time:` in a comment on it.

C++ files are read under tests/; shell scripts (*.sh, or a file whose first
line names sh or bash) under every folder whose scripts the tests, the
examples and CI run.

usage: check_test_waits.py ROOT [FOLDER ...]  (folders under ROOT; default:
       C++ under tests, scripts under tests examples studio scripts .ci)
Prints one line per finding and exits 1 when there is any.
"""
import os
import re
import sys

PAUSE = re.compile(r"\b(sleep_for|usleep|nanosleep|Sleep|MsgWaitForMultiple|poll|ppoll|epoll_wait)\s*\(")
COUNTED = re.compile(r"\bfor\s*\(\s*(?:int|size_t|unsigned|uint32_t|int32_t|auto)\s+\w+\s*=\s*0\s*;\s*\w+\s*<")
FIXED = re.compile(r"\b(?:PumpUntil|Until|Await)\s*\([^,\[]*,\s*\[\]\s*\{\s*return\s+false\s*;\s*\}")
POPEN = re.compile(r"\bpopen\s*\(")
POPEN_READ = re.compile(r",\s*\"r[^\"]*\"\s*\)")
MARK = "wait-by-time:"
# Waits for a child's end that only the child's end can finish.
WAITPID = re.compile(r"\bwaitpid\s*\(")
BARE_WAIT = re.compile(r"(?<![\w.>:])wait\s*\(\s*(?:&\s*\w+|nullptr|NULL|0)\s*\)")
SYSTEM = re.compile(r"(?<![\w.>:])(?:std::)?system\s*\(")
PCLOSE = re.compile(r"\bpclose\s*\(")
RUNNER = "tests/Shell.h"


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


def code_of(line):
    """The line without a trailing // comment (a comment line gives nothing)."""
    at = line.find("//")
    while at >= 0 and line.count('"', 0, at) % 2:
        at = line.find("//", at + 2)
    return line if at < 0 else line[:at]


def child_wait(lines, n, shown):
    """What is refused of the waits for a child's end on line n, or None."""
    if shown.replace(os.sep, "/").endswith(RUNNER):
        return None
    code = code_of(lines[n])
    found = WAITPID.search(code)
    if found:
        call = code[found.start():] + " " + " ".join(code_of(l) for l in lines[n + 1:n + 3])
        call = call[:call.find(";")] if ";" in call else call
        if "WNOHANG" not in call:
            return "a child's end waited for without a bound"
    if BARE_WAIT.search(code):
        return "a child's end waited for without a bound"
    if SYSTEM.search(code):
        return "a command run through system(), without a bound"
    if PCLOSE.search(code):
        return "a child's end waited for through pclose, without a bound"
    return None


def check_file(path, shown):
    findings = []
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    for n, line in enumerate(lines):
        if MARK in line:
            continue
        unbounded = child_wait(lines, n, shown)
        if unbounded:
            findings.append(f"{shown}:{n + 1}: {unbounded}")
            continue
        if POPEN.search(line):
            call = " ".join(lines[n:n + 4])
            call = call[POPEN.search(call).start():]
            if POPEN_READ.search(call[:call.find(";") if ";" in call else len(call)]):
                findings.append(f"{shown}:{n + 1}: a child's output read through popen, without a bound")
        elif FIXED.search(line):
            findings.append(f"{shown}:{n + 1}: a fixed pause stands in for an event")
        elif COUNTED.search(line):
            body = body_of(lines, n)
            if any(PAUSE.search(b) for b in body) and not any(MARK in b for b in body):
                findings.append(f"{shown}:{n + 1}: a wait bounded by a count of rounds, not by the clock")
    return findings


# The text of a script with what the shell does not run as commands blanked:
# comments, the insides of quotes (a program for awk or python), here-documents.
HEREDOC = re.compile(r"<<-?\s*(['\"]?)(\w+)\1")


def script_code(lines):
    code = []
    quote = None  # the quote character open at the end of the line before
    heredoc = None  # (terminator, tabs stripped)
    for line in lines:
        if heredoc:
            code.append("")
            word, strip = heredoc
            if (line.lstrip("\t") if strip else line) == word:
                heredoc = None
            continue
        out = []
        i = 0
        while i < len(line):
            ch = line[i]
            if quote:
                if ch == "\\" and quote == '"':
                    i += 2
                    continue
                if ch == quote:
                    quote = None
                    out.append(ch)
                else:
                    out.append(" ")
            elif ch == "\\":
                out.append(line[i:i + 2])
                i += 2
                continue
            elif ch in "'\"":
                quote = ch
                out.append(ch)
            elif ch == "#" and (i == 0 or line[i - 1] in " \t;"):
                break
            else:
                out.append(ch)
            i += 1
        text = "".join(out)
        # The blanked text keeps each character's place: the terminator is
        # read from the line itself.
        at = text.find("<<")
        here = HEREDOC.match(line, at) if at >= 0 and not quote else None
        if here:
            heredoc = (here.group(2), line.startswith("<<-", at))
        code.append(text)
    return code


COMMAND = r"(?:^|[;&|({]|\b(?:do|then|else|elif)\b)\s*"
SH_LOOP = re.compile(COMMAND + r"(for|while|until)\b")
SH_DONE = re.compile(r"(?:^|[\s;&|])(done)(?=$|[\s;&|)>])")
SH_SLEEP = re.compile(COMMAND + r"sleep\s")
CLOCK = re.compile(r"date\s+\+%s|\$\{?SECONDS\b|EPOCH(?:REAL)?SECONDS")


def check_script(path, shown):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    code = script_code(lines)
    loops = []  # (first line, last line), both 0-based
    open_loops = []
    for n, text in enumerate(code):
        marks = [(m.start(1), "loop") for m in SH_LOOP.finditer(text)]
        marks += [(m.start(1), "done") for m in SH_DONE.finditer(text)]
        for _, kind in sorted(marks):
            if kind == "loop":
                open_loops.append(n)
            elif open_loops:
                loops.append((open_loops.pop(), n))
    findings = []
    for n, text in enumerate(code):
        if not SH_SLEEP.search(text) or MARK in lines[n]:
            continue
        around = [(first, last) for first, last in loops if first <= n <= last]
        if not around:
            findings.append((n, "a fixed pause stands in for an event"))
            continue
        if any(CLOCK.search("\n".join(lines[first:last + 1])) for first, last in around):
            continue
        first, last = max(around)
        if not any(MARK in lines[i] for i in range(first, last + 1)):
            findings.append((first, "a wait bounded by a count of rounds, not by the clock"))
    return [f"{shown}:{n + 1}: {what}" for n, what in sorted(set(findings))]


def is_script(path, name):
    if name.endswith(".sh"):
        return True
    if "." in name:
        return False
    try:
        with open(path, "rb") as f:
            first = f.readline(200)
    except OSError:
        return False
    return re.match(rb"#!\s*\S*(?:/|env\s+)(?:ba|da)?sh\b", first) is not None


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        return 2
    root = sys.argv[1]
    sources = sys.argv[2:] or ["tests"]
    scripts = sys.argv[2:] or ["tests", "examples", "studio", "scripts", ".ci"]
    findings = []
    for folder in sorted(set(sources + scripts)):
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if (d != "fixtures" or folder != "tests") and d != "__pycache__")
            for name in sorted(files):
                path = os.path.join(base, name)
                shown = os.path.relpath(path, root)
                if folder in sources and name.endswith((".cpp", ".h")):
                    findings += check_file(path, shown)
                elif folder in scripts and is_script(path, name):
                    findings += check_script(path, shown)
    for line in findings:
        print(line)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
