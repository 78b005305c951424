#!/usr/bin/env python3
"""Every speed goal of the platform measured in one run, each against its peer.

    bench/speed_rows.py [build folder] [--rounds N] [--only NAME[,NAME...]]

The build folder (a Release build: other builds carry the consistency checks)
must hold the benchmark programs and the morvane program. Each row runs its
subject and its peer as pairs, back to back in processes of their own and in
alternating order (bench/paired_bench.py, bench/paired_process.py), so that the
machine's drift hits both alike; the figure is the median of the pairs. Each
benchmark runs long enough (--min-time) that a fresh process's first touch of
its memory is not most of what is timed: a whole program's first run is what
the start-up rows measure. Rows
print as they finish, then the table again as Markdown, with the load average
at the start and the end of each row.

A ratio is always "how fast against the peer": above 1 the subject is the
faster, except where the goal says "at most" (the start-up rows and the
studio, which compare a larger task with a smaller one).
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Growth per tenfold taken as linear: ten times the work in at most twelve
# times the time (the caches a small case still fits in give some slack).
LINEAR = 12.0


def paired(build, program, subject, peer, rounds, metric="cpu", cpus="", min_time="0.3"):
    argv = [sys.executable, os.path.join(HERE, "paired_bench.py"), os.path.join(build, "bench", program),
            subject, peer, "--rounds", str(rounds), "--metric", metric, "--min-time", min_time]
    if cpus:
        argv += ["--cpus", cpus]
    out = subprocess.run(argv, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"{program} {subject}: {out.stderr.strip() or out.stdout.strip()}")
    last = out.stdout.strip().splitlines()[-1]
    m = re.search(r"median: \S+ ([\d.]+) us, \S+ ([\d.]+) us; ratio \S+ / \S+ ([\d.]+) "
                  r"\(middle half ([\d.]+) to ([\d.]+)\)", last)
    if not m:
        sys.exit(f"{program} {subject}: unexpected output: {last}")
    subject_us, peer_us, ratio, low, high = map(float, m.groups())
    return {"subject_ms": subject_us / 1000, "peer_ms": peer_us / 1000, "ratio": ratio, "low": low, "high": high}


def process(build, task, rounds):
    argv = [sys.executable, os.path.join(HERE, "paired_process.py"), task, build, str(rounds)]
    out = subprocess.run(argv, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"paired_process {task}: {out.stderr.strip() or out.stdout.strip()}")
    text = out.stdout
    m = re.search(r"morvane: ([\d.]+) ms wall.*?, ([\d.]+) ms CPU, ([\d.]+) MiB peak", text)
    p = re.search(r"\n  (?!morvane)[^:\n]+: ([\d.]+) ms wall.*?, ([\d.]+) ms CPU, ([\d.]+) MiB peak", text)
    if not m or not p:
        sys.exit(f"paired_process {task}: unexpected output: {text}")
    return {"cpu_ms": float(m.group(2)), "peer_cpu_ms": float(p.group(2)), "peak": float(m.group(3)),
            "wall_ms": float(m.group(1)), "peer_wall_ms": float(p.group(1))}


def load():
    return os.getloadavg()[0]


def rows(build, rounds):
    """Each row: name, path, peer, the figure as text, the goal, whether it is met."""
    r = max(rounds, 5)

    def recordset_load():
        sizes = {}
        for n in (10000, 100000, 1000000):
            sizes[n] = paired(build, "bench_dbrecordset", f"BM_RecordsetLoad/{n}", f"BM_RawLoad/{n}", r,
                              min_time="2")
        mid = sizes[100000]
        yield ("recordset-load", "recordset load 100,000 x 6", "raw sqlite3_step loop",
               f"{mid['ratio']:.2f}x ({mid['subject_ms']:.1f} / {mid['peer_ms']:.1f} ms; middle half "
               f"{mid['low']:.2f}-{mid['high']:.2f})", ">= 0.8x", mid["ratio"] >= 0.8)
        g1 = sizes[100000]["subject_ms"] / sizes[10000]["subject_ms"]
        g2 = sizes[1000000]["subject_ms"] / sizes[100000]["subject_ms"]
        r1 = sizes[100000]["peer_ms"] / sizes[10000]["peer_ms"]
        r2 = sizes[1000000]["peer_ms"] / sizes[100000]["peer_ms"]
        low = min(s["ratio"] for s in sizes.values())
        yield ("recordset-growth", "recordset load growth 10^4 -> 10^5 -> 10^6", "raw loop",
               f"{g1:.1f}x then {g2:.1f}x (raw {r1:.1f}x, {r2:.1f}x); lowest ratio {low:.2f}x",
               ">= 0.8x at each size, linear", low >= 0.8 and max(g1, g2) <= LINEAR)

    def form():
        f = process(build, "form", max(rounds, 15))
        ratio = f["cpu_ms"] / f["peer_cpu_ms"]
        yield ("form", "form application, headless, open to first frame to close", "python3 -c pass",
               f"{ratio:.2f}x CPU ({f['cpu_ms']:.1f} / {f['peer_cpu_ms']:.1f} ms), wall "
               f"{f['wall_ms'] / f['peer_wall_ms']:.2f}x", "<= 1.0x", ratio <= 1.0)

    def studio():
        s = {}
        for n in (10, 100, 1000):
            s[n] = paired(build, "bench_studio", f"BM_OpenInStudio/{n}", f"BM_ReadAlone/{n}", r, min_time="3")
        mid = s[100]
        g1 = s[100]["subject_ms"] / s[10]["subject_ms"]
        g2 = s[1000]["subject_ms"] / s[100]["subject_ms"]
        yield ("studio", "studio opening a 20,001-node application", "reading it with the load's flags",
               f"{1 / mid['ratio']:.2f}x the read (median of pairs; {mid['subject_ms']:.1f} / "
               f"{mid['peer_ms']:.1f} ms); growth {g1:.1f}x then {g2:.1f}x per tenfold", "<= 2x, linear",
               1 / mid["ratio"] <= 2.0 and max(g1, g2) <= LINEAR)

    def getter():
        g = paired(build, "bench_script", "BM_NativeGetterThroughBinding", "BM_BareEngineGetter", max(rounds, 9))
        yield ("getter", "script -> native getter, 10^5 reads a run", "bare engine getter",
               f"{g['ratio']:.3f}x (middle half {g['low']:.2f}-{g['high']:.2f})", ">= 0.8x", g["ratio"] >= 0.8)

    def xml():
        x = paired(build, "bench_xmlload", "BM_ElementsLoad/2", "BM_ElementsRawExpat/2", r, min_time="2")
        f = paired(build, "bench_xmlload", "BM_FileLoad/2", "BM_FileRawExpat/2", r, min_time="2")
        yield ("xml", "XML document load, 10 MB forms-like (bytes in memory; from a file)", "raw expat",
               f"{x['ratio']:.3f}x ({x['subject_ms']:.1f} / {x['peer_ms']:.1f} ms); file {f['ratio']:.3f}x",
               ">= 0.8x", x["ratio"] >= 0.8)

    def tcp():
        p = paired(build, "bench_comm", "BM_FramedRoundTrip", "BM_RawPingPongOneHandler", max(rounds, 9),
                   metric="real", cpus="5")
        u = paired(build, "bench_comm", "BM_FramedRoundTrip", "BM_RawPingPongOneHandler", max(rounds, 9),
                   metric="real")
        yield ("tcp", "framed TCP round trip (pinned to one processor; unpinned)", "raw ping-pong, same threads",
               f"{p['ratio']:.3f}x ({p['subject_ms'] * 1000:.1f} / {p['peer_ms'] * 1000:.1f} us); unpinned "
               f"{u['ratio']:.3f}x", ">= 0.8x", p["ratio"] >= 0.8)

    def start():
        s = process(build, "startup", max(rounds, 21))
        ratio = s["cpu_ms"] / s["peer_cpu_ms"]
        yield ("start", "cold start, one-line console application", "python3 -c pass",
               f"{ratio:.2f}x CPU ({s['cpu_ms']:.1f} / {s['peer_cpu_ms']:.1f} ms), wall "
               f"{s['wall_ms'] / s['peer_wall_ms']:.2f}x; peak {s['peak']:.1f} MiB (ru_maxrss)",
               "<= 1.0x, peak <= 16 MiB", ratio <= 1.0 and s["peak"] <= 16.0)

    def commit():
        sizes = {}
        # Long enough for several commits per process at every size: the
        # figure a process reports is then not its first, cold commit alone
        # (a run of one iteration that already lasts the minimum time is all
        # a process would measure, and at 10^6 rows one commit lasts a second).
        for n, min_time in ((1000, "0.3"), (10000, "0.3"), (100000, "1"), (1000000, "4")):
            sizes[n] = paired(build, "bench_dbrecordset", f"BM_RecordsetCommit/{n}", f"BM_RawInsert/{n}", r,
                              min_time=min_time)
        text = ", ".join(f"10^{len(str(n)) - 1} {s['ratio']:.2f}x" for n, s in sizes.items())
        yield ("commit", "bulk commit 10^3 to 10^6 rows", "raw bound insert", text, ">= 0.7x at every size",
               all(s["ratio"] >= 0.7 for s in sizes.values()))

    return [recordset_load, form, studio, getter, xml, tcp, start, commit]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build-rel")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    only = set(filter(None, args.only.split(",")))
    table = []
    for row in rows(args.build, args.rounds):
        if only and row.__name__ not in only:
            continue
        before = load()
        for key, path, peer, figure, goal, met in row():
            line = (path, peer, figure, goal, "met" if met else "not met", f"{before:.0f}-{load():.0f}")
            table.append(line)
            print(f"{key}: {figure} [{goal}: {line[4]}] load {line[5]}", flush=True)
    print("\n| path | peer, same run | figure | goal | | load average |\n|---|---|---|---|---|---|")
    for line in table:
        print("| " + " | ".join(line) + " |")


if __name__ == "__main__":
    main()
