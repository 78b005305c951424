#!/usr/bin/env python3
"""Whole processes side by side: morvane against a reference program on the
same task, run in turn (paired) so that the machine's drift hits both alike.

    bench/paired_process.py startup [build folder] [rounds]
        a console application printing one line, against `python3 -c pass`
    bench/paired_process.py load [build folder] [rounds] [element count]
        an application of many empty elements loaded, started and ended,
        against Python's ElementTree parsing the same file
    bench/paired_process.py form [build folder] [rounds]
        an application whose 320 x 280 form of 18 elements (six entry
        fields) opens on the headless display and ends the program once its
        first frame is painted, against `python3 -c pass`
    bench/paired_process.py form [build folder] instructions
        the same two programs counted instead of timed: the instructions each
        runs in user space, all threads, under valgrind's callgrind (one run
        each; the count hardly moves with the machine's load)

The reference Python is the system's (/usr/bin/python3, its standard start-up
and nothing more) when there is one, else the interpreter running this
script; PEER_PYTHON names another. An interpreter of a version manager
imports far more at start and moves the ratios: the line above the figures
says which one ran.

Prints, for each program, the median wall time, the median CPU time (user +
system of the child, from os.wait4: on a loaded machine it moves far less
than the wall time) and the median peak resident size over the rounds
(ru_maxrss of each child), and the ratios of the medians. Measure with a Release build: other builds carry the
consistency checks.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def private_env(folder):
    """The environment with the user's folders (cache, settings, state, run-time
    objects) inside the measurement's own folder: another morvane started on the
    same machine at the same moment (another benchmark, another build with
    another form of the kept engine code) neither shares the instance table nor
    rewrites the cache under the measured runs. The first, untimed run fills the
    cache as a user's first start would."""
    env = dict(os.environ)
    for name in ("XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"):
        path = os.path.join(folder, "xdg", name.lower())
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    return env


def run(argv, cwd, env=None):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    cpu = usage.ru_utime + usage.ru_stime
    wall = time.perf_counter() - start
    err = proc.stderr.read()
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} ended with {proc.returncode}: {err.decode(errors='replace')}")
    return wall, cpu, usage.ru_maxrss * 1024


def count_instructions(argv, cwd):
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--separate-threads=no", "--callgrind-out-file=/dev/null"]
                          + argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or not found:
        sys.exit(f"{argv[0]} under callgrind ended with {proc.returncode}: {proc.stderr[-2000:]}")
    return int(found.group(1))


def write_startup(folder):
    path = os.path.join(folder, "hello.xml")
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<app-Application Name="Hello" GUID="B6800000000000000000000000000001">\n'
                '    <app-ScriptModule Name="Main">function onInit() { cout.printLine("hello"); shutdown(0); }'
                '</app-ScriptModule>\n</app-Application>\n')
    return path


def write_load(folder, count):
    path = os.path.join(folder, "app.xml")
    with open(path, "w", newline="") as f:
        f.write('<?xml version="1.0"?>\r\n<app-Application Name="Big" GUID="B1600000000000000000000000000001">\r\n')
        f.write('    <app-ScriptModule Name="Main">function onInit() { shutdown(0); }</app-ScriptModule>\r\n')
        f.write('    <app-Folder/>\r\n' * count)
        f.write('</app-Application>\r\n')
    return path


def write_form(folder):
    # Six labelled entry fields, two check boxes and four buttons. The timer's
    # first tick comes after the form's first paint: the window system hands
    # out paints before timers.
    rows = []
    for i in range(6):
        y = 10 + i * 32
        rows.append(f'    <ui-StaticText Name="lbl{i}" caption="Field {i}" X="10" Y="{y}" Width="80" Height="24"/>')
        rows.append(f'    <ui-EntryField Name="fld{i}" caption="value {i}" X="100" Y="{y}" Width="200" Height="24"/>')
    rows.append('    <ui-CheckBox Name="chk0" caption="First" X="10" Y="204" Width="140" Height="24"/>')
    rows.append('    <ui-CheckBox Name="chk1" caption="Second" X="160" Y="204" Width="140" Height="24"/>')
    for i in range(4):
        rows.append(f'    <ui-PushButton Name="btn{i}" caption="Button {i}" X="{10 + i * 75}" Y="240" Width="70" Height="30"/>')
    path = os.path.join(folder, "form.xml")
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<app-Application Name="Entry" GUID="B7800000000000000000000000000001" '
                'Target="WIN32" defaultForm="frmMain">\n'
                '  <sys-Timer Name="tmr" AutoCreate="1" Initial="1" Interval="0" AutoStart="true">\n'
                '    <app-ScriptModule Name="code">function onTimer() { shutdown(0); }</app-ScriptModule>\n'
                '  </sys-Timer>\n'
                '  <ui-Form Name="frmMain" caption="Entry" IsMain="1" X="0" Y="0" Width="320" Height="280">\n')
        f.write("\n".join(rows) + "\n")
        f.write('  </ui-Form>\n</app-Application>\n')
    return path


def peer_python():
    named = os.environ.get("PEER_PYTHON")
    if named:
        return named
    return "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("startup", "load", "form"):
        sys.exit(__doc__)
    mode = sys.argv[1]
    build = sys.argv[2] if len(sys.argv) > 2 else "build"
    count_only = mode == "form" and len(sys.argv) > 3 and sys.argv[3] == "instructions"
    rounds = 0 if count_only else int(sys.argv[3]) if len(sys.argv) > 3 else (5 if mode == "load" else 21)
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1000000
    morvane = os.path.realpath(os.path.join(build, "loader", "morvane"))
    if not os.access(morvane, os.X_OK):
        sys.exit(f"no {morvane}")
    python = peer_python()
    with tempfile.TemporaryDirectory(prefix="mrv_paired_") as folder:
        if mode in ("startup", "form"):
            doc = write_startup(folder) if mode == "startup" else write_form(folder)
            programs = [("morvane", [morvane, "_file=" + doc]), ("python3 -c pass", [python, "-c", "pass"])]
            print("a console application printing one line" if mode == "startup"
                  else "a form of 18 elements opened headless, ended after its first paint")
        else:
            doc = write_load(folder, count)
            programs = [("morvane", [morvane, "_file=" + doc]),
                        ("ElementTree", [python, "-c",
                                         "import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])", doc])]
            print(f"{count} empty elements, {os.path.getsize(doc)} bytes")
        print(f"reference interpreter: {python}")
        if count_only:
            counts = {name: count_instructions(argv, folder) for name, argv in programs}
            for name, n in counts.items():
                print(f"  {name}: {n / 1e6:.1f} M instructions")
            a, b = programs[0][0], programs[1][0]
            print(f"  {a} / {b}: {counts[a] / counts[b]:.2f}x instructions")
            return
        # One untimed run of each first: the files and programs are in the
        # page cache for every round alike.
        env = private_env(folder)
        for _, argv in programs:
            run(argv, folder, env)
        walls = {name: [] for name, _ in programs}
        cpus = {name: [] for name, _ in programs}
        peaks = {name: [] for name, _ in programs}
        for _ in range(rounds):
            for name, argv in programs:
                wall, cpu, peak = run(argv, folder, env)
                walls[name].append(wall)
                cpus[name].append(cpu)
                peaks[name].append(peak)
        print(f"{rounds} rounds, medians (load average {os.getloadavg()[0]:.1f} at the end)")
        for name, _ in programs:
            print(f"  {name}: {statistics.median(walls[name]) * 1000:.1f} ms wall "
                  f"(min {min(walls[name]) * 1000:.1f}), {statistics.median(cpus[name]) * 1000:.1f} ms CPU, "
                  f"{statistics.median(peaks[name]) / 1048576:.1f} MiB peak")
        a, b = programs[0][0], programs[1][0]
        print(f"  {a} / {b}: {statistics.median(walls[a]) / statistics.median(walls[b]):.2f}x wall time, "
              f"{statistics.median(cpus[a]) / statistics.median(cpus[b]):.2f}x CPU time")
        if mode == "load":
            print(f"  bytes per element at the peak: {statistics.median(peaks[a]) / count:.0f}")


if __name__ == "__main__":
    main()
