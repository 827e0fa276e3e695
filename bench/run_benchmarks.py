#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the benchmark binary and prints ns per call and the ratio to the floor.

Each run is one process that measures every candidate many times, in
random order (Google Benchmark's random interleaving), so that a slow spell
of a shared machine does not land on one candidate alone. Interference only
ever adds time, so a run's figure for a benchmark is the fastest of its
repetitions. The table shows the median of those figures over the runs,
their spread (lowest to highest run), each candidate's ratio to the floor,
and how its results agree with vmq's on the inputs it was timed on.

    python3 bench/run_benchmarks.py [--binary PATH] [--runs 3] [--repetitions 15]
"""

import argparse
import json
import statistics
import subprocess
import sys
from collections import defaultdict

def run_once(binary, repetitions, min_time, benchmark_filter):
    command = [binary, "--benchmark_format=json", "--benchmark_min_time=%g" % min_time,
               "--benchmark_repetitions=%d" % repetitions,
               "--benchmark_enable_random_interleaving=true",
               "--benchmark_filter=%s" % benchmark_filter]
    output = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    samples = defaultdict(list)
    agreement = {}
    for bench in json.loads(output)["benchmarks"]:
        if bench.get("run_type") != "iteration":
            continue  # the library's own aggregates
        # real_time is per iteration, in ns (the binary's default unit); an
        # iteration makes `calls` calls.
        if bench.get("time_unit", "ns") != "ns":
            sys.exit("unexpected time unit in %s" % bench["name"])
        samples[bench["run_name"]].append(bench["real_time"] / bench["calls"])
        agreement[bench["run_name"]] = bench["max_ulp_vs_vmq"]
    return {name: min(values) for name, values in samples.items()}, agreement


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build-bench/bench/vmq_benchmark")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=15)
    parser.add_argument("--min-time", type=float, default=0.05,
                        help="seconds per repetition (Google Benchmark's min_time)")
    parser.add_argument("--filter", default=".", help="regular expression on benchmark names")
    args = parser.parse_args()

    samples = defaultdict(list)
    agreement = {}
    for _ in range(args.runs):
        fastest, agreed = run_once(args.binary, args.repetitions, args.min_time, args.filter)
        for name, ns in fastest.items():
            samples[name].append(ns)
        agreement.update(agreed)

    # Names are shape/tail/inputs/candidate.
    groups = defaultdict(dict)
    for name, values in samples.items():
        shape, tail, inputs, candidate = name.split("/")
        groups[(shape, tail, inputs)][candidate] = values
    # Columns in the order the benchmark registers them (bench/candidates.h);
    # its JSON output comes in the interleaved order.
    listed = subprocess.run([args.binary, "--benchmark_list_tests=true"], capture_output=True,
                            text=True, check=True).stdout.split()
    present = [c for c in dict.fromkeys(name.split("/")[3] for name in listed)
               if any(c in g for g in groups.values())]

    print("ns per call: median over %d runs of the fastest of %d interleaved repetitions, "
          "[lowest, highest run], (ratio of the medians to the floor):\n"
          % (args.runs, args.repetitions))
    print("| shape | tail | inputs | " + " | ".join(present) + " |")
    print("| --- | --- | --- | " + " | ".join("---:" for _ in present) + " |")
    for (shape, tail, inputs), by_candidate in sorted(groups.items()):
        floor = statistics.median(by_candidate["floor"]) if "floor" in by_candidate else None
        cells = []
        for candidate in present:
            values = by_candidate.get(candidate)
            if values is None:
                cells.append("")
                continue
            ns = statistics.median(values)
            cell = "%.2f [%.2f, %.2f]" % (ns, min(values), max(values))
            if floor and candidate != "floor":
                cell += " (%.3f)" % (ns / floor)
            cells.append(cell)
        print("| %s | %s | %s | %s |" % (shape, tail, inputs, " | ".join(cells)))

    # Every timed result was checked against vmq's before the timing.
    print("\nAgreement with vmq on every timed input (largest difference in ULPs; "
          "0 = identical bits):\n")
    print("| tail | inputs | " + " | ".join(present) + " |")
    print("| --- | --- | " + " | ".join("---:" for _ in present) + " |")
    rows = sorted({(tail, inputs) for (_, tail, inputs) in groups})
    for tail, inputs in rows:
        cells = []
        for candidate in present:
            ulps = [agreement[n] for n in agreement
                    if n.split("/")[1:] == [tail, inputs, candidate]]
            if not ulps:
                cells.append("")
            elif max(ulps) == 0:
                cells.append("identical")
            else:
                cells.append("%.3g" % max(ulps))
        print("| %s | %s | %s |" % (tail, inputs, " | ".join(cells)))


if __name__ == "__main__":
    main()
