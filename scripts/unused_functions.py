#!/usr/bin/env python3
"""Lists the studio's functions that nothing in the product calls.

Reads the object files of a build: a function defined in a studio object
(studio/) counts as used when any object the studio program is linked from
(studio/, runtime/, platform/) refers to its symbol: a call, a pointer taken
(a native of the type library, a callback, a handler table) or a slot of a
virtual table. The constructor and destructor variants of one class count as
one. Functions the compiler inlined wherever they were called leave no symbol
and are not listed; neither are functions of anonymous namespaces, which the
compiler already warns about.

A function that neither the product nor a test calls is a fault: delete it,
or give it a caller and a test. Functions only tests call (the seams tests
install fakes through, accessors they read state with) are named with
--tests, for a reader deciding whether the product should call them.

Run after a build: python3 scripts/unused_functions.py [build dir] [--tests].
Prints one line per function and exits 1 when nothing calls one of them.
"""
from concurrent.futures import ThreadPoolExecutor
import os
import subprocess
import sys

ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
BUILD = os.path.abspath(ARGS[0] if ARGS else os.path.join(os.path.dirname(__file__), "..", "build"))
SHOW_TESTS = "--tests" in sys.argv


def current_objects():
    """The object files the build makes today, so that objects a build folder
    kept from an earlier layout (a file moved or deleted) are not read."""
    out = subprocess.run(["ninja", "-C", BUILD, "-t", "targets", "all"], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    found = set()
    for line in out.stdout.splitlines():
        target = line.split(":", 1)[0]
        if target.endswith(".o"):
            found.add(os.path.normpath(os.path.join(BUILD, target)))
    return found


CURRENT = current_objects()


def objects(folder):
    for dirpath, _, names in os.walk(os.path.join(BUILD, folder)):
        for name in names:
            path = os.path.join(dirpath, name)
            if name.endswith(".o") and (CURRENT is None or os.path.normpath(path) in CURRENT):
                yield path


def tool_field(command, keep, field):
    """Runs a tool over an object and gives {the field'th word} of each line
    of its output that `keep` accepts (given the line's words)."""
    out = subprocess.run(command, capture_output=True, text=True).stdout
    return {parts[field] for parts in map(str.split, out.splitlines()) if keep(parts)}


def defined_functions(path):
    """The global functions an object defines: {mangled name}."""
    return tool_field(["nm", "--defined-only", path],
                      lambda parts: len(parts) == 3 and parts[1] in ("T", "W"), 2)


def referenced_symbols(path):
    """The symbols an object's relocations name: {mangled name}."""
    # Offset Info Type Symbol's-value Symbol's-name + addend
    return tool_field(["readelf", "-rW", path],
                      lambda parts: len(parts) >= 5 and parts[2].startswith("R_"), 4)


def demangle(names):
    names = sorted(names)
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.splitlines()
    return dict(zip(names, out))


def main():
    studio = list(objects("studio"))
    if not studio:
        sys.exit(f"unused_functions: no studio objects under {BUILD}")
    product = studio + list(objects("runtime")) + list(objects("platform"))
    tests = list(objects("tests"))

    with ThreadPoolExecutor(max_workers=4) as pool:
        definitions = list(pool.map(defined_functions, studio))
        product_refs = list(pool.map(referenced_symbols, product))
        test_refs = list(pool.map(referenced_symbols, tests))
    defined = {}
    for path, names in zip(studio, definitions):
        for name in names:
            defined.setdefault(name, os.path.relpath(path, BUILD))
    used = set().union(*product_refs)
    test_used = set().union(*test_refs)

    names = demangle(set(defined))
    used_names = {names[n] for n in defined if n in used}
    test_names = {names[n] for n in defined if n in test_used}
    unused = {}
    for mangled, where in defined.items():
        readable = names[mangled]
        # A thunk stands for its virtual function, which a table reaches.
        if readable in used_names or mangled == "main" or "thunk to " in readable:
            continue
        unused.setdefault(readable, where)
    faults = 0
    for readable in sorted(unused):
        if readable in test_names:
            if SHOW_TESTS:
                print(f"{unused[readable]}: {readable} (only tests call it)")
            continue
        faults += 1
        print(f"{unused[readable]}: {readable}: nothing calls it")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
