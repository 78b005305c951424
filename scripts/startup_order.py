#!/usr/bin/env python3
"""Writes the order in which the link lays out the programs' code
(cmake/startup-order.txt): the functions of the morvane program that a start
runs, so that they sit together at the front of the code instead of spread
over all of it.

    scripts/startup_order.py [build folder] [output file]

Runs the build's morvane program (default build-rel/loader/morvane; a Release
build, which is what ships) under valgrind's callgrind twice, after one run
that keeps what later starts reuse, with XDG folders of its own: a console
application printing one line, then an application whose form opens on the
headless display and ends after its first paint (the documents of
bench/paired_process.py). Every function of the program that ran in either is
listed by its symbol name (mangled, as the linker sees it): first those the
console start ran, hottest first, then those only the form's start ran. The
names of a build made with other flags may differ a little (inlining, clones);
a name the link does not find is left out of the layout, so a stale list only
makes the layout less good.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
import paired_process  # noqa: E402  (the benchmark's documents)

NAME = re.compile(r"^\((\d+)\)(?: (.*))?$")
CRT_START = ("_start", "frame_dummy", "register_tm_clones")


def self_costs(path, program):
    """Self cost (instructions) of each function of `program` in a callgrind
    output file (compressed names, one part)."""
    obs, fns = {}, {}
    costs = collections.Counter()

    def name_of(table, text):
        m = NAME.match(text)
        if not m:
            return text
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), "")

    ob = fn = None
    after_call = False
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            key, sep, value = line.partition("=")
            if sep and key in ("ob", "cob"):
                name = name_of(obs, value)
                if key == "ob":
                    ob = name
                continue
            if sep and key in ("fn", "cfn"):
                name = name_of(fns, value)
                if key == "fn":
                    fn = name
                continue
            if sep and key == "calls":
                after_call = True
                continue
            if line[0].isdigit() or line[0] in "+-*":
                if after_call:
                    after_call = False  # the call's inclusive cost, not the caller's own
                    continue
                parts = line.split()
                if len(parts) >= 2 and fn and ob and (ob == "???" or os.path.realpath(ob) == program):
                    costs[fn] += int(parts[1])
    # Recursion levels show as name'2. Code outside a `.text` section is put
    # down to no object: the program's symbol table tells which is its own.
    functions, entry = program_functions(program)
    merged = collections.Counter()
    for name, cost in costs.items():
        name = name.split("'")[0]
        if name == "(below main)":  # what callgrind calls the program's entry
            name = entry
        if cost > 0 and name in functions:
            merged[name] += cost
    return merged


def program_functions(program):
    """The names of the program's functions, and the name of its entry."""
    nm = subprocess.run(["nm", "--defined-only", program], check=True, capture_output=True, text=True)
    symbols = [p for p in (line.split() for line in nm.stdout.splitlines()) if len(p) == 3 and p[1] in "tTwWiI"]
    header = subprocess.run(["readelf", "-h", program], check=True, capture_output=True, text=True).stdout
    entry = int(re.search(r"Entry point address:\s+0x([0-9a-f]+)", header).group(1), 16)
    entry_name = next((p[2] for p in symbols if int(p[0], 16) == entry), "")
    return {p[2] for p in symbols}, entry_name


def profile(program, argv, env, folder):
    out = os.path.join(folder, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=no", "--demangle=no",
                    "--callgrind-out-file=" + out, program] + argv,
                   cwd=folder, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    costs = self_costs(out, program)
    os.remove(out)
    return costs


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-rel"
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "cmake", "startup-order.txt")
    program = os.path.realpath(os.path.join(build, "loader", "morvane"))
    if not os.access(program, os.X_OK):
        sys.exit(f"no {program}")
    with tempfile.TemporaryDirectory(prefix="mrv_order_") as folder:
        # Folders of its own: an instance of the same application started
        # elsewhere meanwhile (a benchmark) would otherwise take the start over.
        env = dict(os.environ, MORVANE_DISPLAY="headless")
        for name in ("XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            env[name] = os.path.join(folder, name.lower())
            os.mkdir(env[name], 0o700)
        console_doc = paired_process.write_startup(folder)
        form_doc = paired_process.write_form(folder)
        # One run first, unprofiled, keeps what later starts reuse (the
        # engine's self-hosted code), as on a machine that ran it before.
        subprocess.run([program, "_file=" + console_doc], cwd=folder, env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        console = profile(program, ["_file=" + console_doc], env, folder)
        form = profile(program, ["_file=" + form_doc], env, folder)
    if not console or not form:
        sys.exit("callgrind saw none of the program's functions (is the program stripped?)")
    # The C runtime's start-up code, which runs at every start and which
    # callgrind does not name (the entry) or does not show, then the
    # console's functions.
    names = [n for n in CRT_START if n in program_functions(program)[0]]
    names += [n for n, _ in sorted(console.items(), key=lambda kv: (-kv[1], kv[0])) if n not in names]
    names += [n for n, _ in sorted(form.items(), key=lambda kv: (-kv[1], kv[0])) if n not in names]
    with open(output + ".tmp", "w") as f:
        f.write("# The functions a start of the morvane program runs, in the order the link lays them out:\n"
                "# a console application's start first, hottest first, then what a form's start adds.\n"
                "# Written by scripts/startup_order.py; see docs/building.md.\n")
        f.write("\n".join(names) + "\n")
    os.replace(output + ".tmp", output)
    print(f"{output}: {len(console)} functions of the console start, {len(form)} of the form's, "
          f"{len(names)} names in all")


if __name__ == "__main__":
    main()
