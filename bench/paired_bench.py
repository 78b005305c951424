#!/usr/bin/env python3
"""Two benchmarks of one benchmark program, timed as pairs.

    bench/paired_bench.py PROGRAM SUBJECT PEER [--rounds N] [--cpus LIST] [--min-time S] [--metric real|cpu]

PROGRAM is a Google Benchmark program; SUBJECT and PEER are the names of two
of its benchmarks (matched whole, with any argument or "/real_time" after them). Each round runs SUBJECT and then PEER,
each in a process of its own for at least --min-time seconds (the order
alternates between rounds, so neither always runs second), and takes the
ratio PEER / SUBJECT of their times per item: above 1 the subject is faster.
Prints every round, then the median time of each and the median of the
rounds' ratios, with its spread (the middle half of the ratios).

A pair is run back to back, so a change in the machine's load between pairs
moves both figures alike and the ratio keeps its meaning. --cpus pins both
(and every thread they start) to those processors, e.g. "2" or "2,3": on a
shared machine a fixed pair of processors keeps the threads' hand-overs alike
from run to run. The pin is only asked for; the line above the figures says
which processors the kernel gave.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def parse_cpus(text):
    cpus = set()
    for part in text.split(","):
        if "-" in part:
            low, high = part.split("-")
            cpus.update(range(int(low), int(high) + 1))
        elif part:
            cpus.add(int(part))
    return cpus


def run_one(program, name, min_time, metric):
    # The figures go to a file of their own: a program may print on its
    # standard output as it runs.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        argv = [program, f"--benchmark_filter=^{name}(/.*)?$", f"--benchmark_min_time={min_time}",
                f"--benchmark_out={out.name}", "--benchmark_out_format=json"]
        proc = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if proc.returncode != 0:
            sys.exit(f"{name} ended with {proc.returncode}: {proc.stderr.strip()}")
        report = json.load(open(out.name))
    runs = [b for b in report["benchmarks"] if b.get("run_type") == "iteration"]
    if len(runs) != 1:
        sys.exit(f"{name}: expected one benchmark, the program ran {len(runs)}")
    run = runs[0]
    key = "real_time" if metric == "real" else "cpu_time"
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run[key] * unit


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("subject")
    parser.add_argument("peer")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--min-time", default="0.5")
    parser.add_argument("--metric", choices=("real", "cpu"), default="real")
    args = parser.parse_args()
    if args.rounds < 1:
        sys.exit("--rounds must be at least 1")
    if args.cpus:
        try:
            os.sched_setaffinity(0, parse_cpus(args.cpus))
        except OSError as error:
            print(f"pin to {args.cpus} refused: {error}")
    given = sorted(os.sched_getaffinity(0))
    print(f"{args.subject} against {args.peer}, {args.rounds} rounds, {args.metric} time, "
          f"processors {','.join(map(str, given))}, load average {os.getloadavg()[0]:.1f}")
    subject_times, peer_times, ratios = [], [], []
    for round_number in range(args.rounds):
        order = [(args.subject, subject_times), (args.peer, peer_times)]
        if round_number % 2:
            order.reverse()
        for name, times in order:
            times.append(run_one(args.program, name, args.min_time, args.metric))
        ratios.append(peer_times[-1] / subject_times[-1])
        print(f"round {round_number + 1}: {subject_times[-1] * 1e6:.1f} us / {peer_times[-1] * 1e6:.1f} us, "
              f"ratio {ratios[-1]:.3f}")
    ordered = sorted(ratios)
    quarter = len(ordered) // 4
    print(f"median: {args.subject} {statistics.median(subject_times) * 1e6:.1f} us, "
          f"{args.peer} {statistics.median(peer_times) * 1e6:.1f} us; ratio {args.peer} / {args.subject} "
          f"{statistics.median(ratios):.3f} (middle half {ordered[quarter]:.3f} to {ordered[-1 - quarter]:.3f})")


if __name__ == "__main__":
    main()
