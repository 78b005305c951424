#!/usr/bin/env python3
"""Finds tests that run outside the test isolation.

A test that starts one of our programs runs it through tests/isolated_run.sh:
a runtime folder of its own (the running-application table, the message
queues) and, with --private-net, a loopback and an X socket folder of its
own. Without it, two suites on one machine meet in those shared places and
fail each other's tests. Two registrations pass:
  - add_test whose command is isolated_run.sh, run directly or by sh, after
    an optional `env VAR=value ...`;
  - gtest_discover_tests of a target whose CROSSCOMPILING_EMULATOR, set in
    the same file, is such a command (the test programs of tests/).
Variables set in the file (set, list(APPEND)) are expanded first, and a
function's body is followed at each call with its arguments bound, so that a
command kept in a variable or a function is judged by what it runs, and a
test by its name.

A test that truly needs none (it reads sources or the build's files and
starts nothing of ours) is named with its reason in
scripts/test_isolation_allowed.txt under ROOT; a name listed there that is no
longer registered outside the isolation is a fault too: the list only shrinks.

usage: check_test_isolation.py ROOT
Prints one line per finding and exits 1 when there is any.
"""
import os
import re
import sys

ALLOWED_FILE = os.path.join("scripts", "test_isolation_allowed.txt")
ISOLATION = "isolated_run.sh"
SHELLS = {"sh", "/bin/sh", "/usr/bin/sh", "bash", "/bin/bash", "/usr/bin/bash"}
VARIABLE = re.compile(r"\$\{([A-Za-z0-9_]+)\}")
ENV_WORD = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")


def commands(text):
    """The command invocations of a CMake file: (name, line, [(argument, quoted)])."""
    out = []
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c == "#":
            while i < n and text[i] != "\n":
                i += 1
        elif c.isalpha() or c == "_":
            start = i
            while i < n and (text[i].isalnum() or text[i] == "_"):
                i += 1
            name = text[start:i].lower()
            j = i
            while j < n and text[j] in " \t":
                j += 1
            if j < n and text[j] == "(":
                args, i, lines = arguments(text, j + 1)
                out.append((name, line, args))
                line += lines
        else:
            i += 1
    return out


def arguments(text, i):
    """The arguments from just past an opening parenthesis to its match: the
    arguments, the index past the closing one and the newlines passed."""
    args, word, depth, lines, n = [], None, 0, 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            value = []
            while j < n and text[j] != '"':
                if text[j] == "\\" and j + 1 < n:
                    value.append(text[j:j + 2])
                    j += 1
                elif text[j] == "\n":
                    lines += 1
                    value.append("\n")
                else:
                    value.append(text[j])
                j += 1
            if word is not None:
                word += "".join(value)
            else:
                args.append(("".join(value), True))
            i = j + 1
            continue
        if c == "#" and word is None:
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c in " \t\n":
            if c == "\n":
                lines += 1
            if word is not None:
                args.append((word, False))
                word = None
        elif c == "(":
            depth += 1
            word = (word or "") + c
        elif c == ")":
            if depth == 0:
                if word is not None:
                    args.append((word, False))
                return args, i + 1, lines
            depth -= 1
            word = (word or "") + c
        else:
            word = (word or "") + c
        i += 1
    return args, n, lines


def expand(args, variables):
    """The arguments with the file's variables put in: an unquoted list
    variable gives its items, a quoted one its items joined by ";". Variables
    the file does not set stay as written."""
    out = []
    for value, quoted in args:
        text = VARIABLE.sub(lambda m: ";".join(variables[m.group(1)]) if m.group(1) in variables else m.group(0),
                            value)
        if quoted:
            out.append(text)
        else:
            out.extend(item for item in text.split(";") if item)
    return out


def isolated(words):
    """Whether a command line runs its program through the isolation."""
    words = [w for word in words for w in word.split(";") if w]
    if words and os.path.basename(words[0]) == "env":
        words = words[1:]
        while words and ENV_WORD.match(words[0]):
            words = words[1:]
    if words and words[0] in SHELLS:
        words = words[1:]
    return bool(words) and os.path.basename(words[0]) == ISOLATION


def test_command(args):
    """The name and command of an add_test, in either of its forms."""
    if args and args[0] == "NAME":
        name = args[1] if len(args) > 1 else ""
        if "COMMAND" not in args:
            return name, []
        rest = args[args.index("COMMAND") + 1:]
        keywords = {"CONFIGURATIONS", "WORKING_DIRECTORY", "COMMAND_EXPAND_LISTS"}
        end = next((k for k, w in enumerate(rest) if w in keywords), len(rest))
        return name, rest[:end]
    return (args[0] if args else ""), args[1:]


class FileState:
    """What a file has set so far: variables, test programs' emulators, functions."""

    def __init__(self, shown):
        self.shown = shown
        self.variables = {}
        self.emulators = {}
        self.functions = {}
        self.found = []


def run(state, body, called_at=None):
    """Follows a list of commands as CMake would, as far as registering tests
    goes: a function's body is followed at each call, with its parameters
    (and ARGN) bound, and what it registers is reported at the call."""
    variables = state.variables
    k = 0
    while k < len(body):
        name, line, raw = body[k]
        k += 1
        where = f"{state.shown}:{called_at or line}"
        if name == "function" and raw:
            depth, start = 1, k
            while k < len(body) and depth:
                depth += {"function": 1, "endfunction": -1}.get(body[k][0], 0)
                k += 1
            state.functions[raw[0][0].lower()] = ([a for a, _ in raw[1:]], body[start:k - 1])
        elif name in state.functions:
            params, inner = state.functions[name]
            args = expand(raw, variables)
            saved = dict(variables)
            for n, param in enumerate(params):
                variables[param] = args[n:n + 1]
            variables["ARGN"] = args[len(params):]
            run(state, inner, called_at or line)
            variables.clear()
            variables.update(saved)
        elif name == "set" and raw:
            values = [w for w in expand(raw[1:], variables) if w not in ("PARENT_SCOPE", "CACHE")]
            variables[raw[0][0]] = values
        elif name == "list" and len(raw) > 1 and raw[0][0] == "APPEND":
            variables.setdefault(raw[1][0], []).extend(expand(raw[2:], variables))
        elif name == "set_target_properties":
            args = expand(raw, variables)
            if "CROSSCOMPILING_EMULATOR" in args and "PROPERTIES" in args:
                at = args.index("CROSSCOMPILING_EMULATOR")
                for target in args[:args.index("PROPERTIES")]:
                    state.emulators[target] = isolated(args[at + 1:at + 2])
        elif name == "add_test":
            test, command = test_command(expand(raw, variables))
            state.found.append((where, test, isolated(command)))
        elif name in ("gtest_discover_tests", "gtest_add_tests"):
            args = expand(raw, variables)
            target = args[0] if args else ""
            if name == "gtest_add_tests" and "TARGET" in args:
                target = args[args.index("TARGET") + 1]
            state.found.append((where, f"the discovered tests of {target}", state.emulators.get(target, False)))


def check_file(path, shown):
    """The tests a file registers: (shown line, what runs, isolated or not)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    state = FileState(shown)
    run(state, commands(text))
    return state.found


def allowed_names(root):
    """The names scripts/test_isolation_allowed.txt lets run without the isolation."""
    path = os.path.join(root, ALLOWED_FILE)
    names = set()
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    names.add(line)
    return names


def cmake_files(root):
    for base, dirs, files in os.walk(root):
        rel = os.path.relpath(base, root)
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build"))
                         and not (rel == "tests" and d == "fixtures"))
        for name in sorted(files):
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                path = os.path.join(base, name)
                yield path, os.path.relpath(path, root)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        return 2
    root = sys.argv[1]
    allowed = allowed_names(root)
    findings = []
    used = set()
    for path, shown in cmake_files(root):
        for where, name, ok in check_file(path, shown):
            if ok:
                continue
            if name in allowed:
                used.add(name)
                continue
            findings.append(f"{where}: {name}: runs outside tests/{ISOLATION}")
    for name in sorted(allowed - used):
        findings.append(f"{ALLOWED_FILE}: {name} is not registered outside the isolation any more")
    for line in findings:
        print(line)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
