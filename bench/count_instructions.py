#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Instructions per call of each candidate, counted by callgrind.

Runs vmq_instruction_count under `valgrind --tool=callgrind` for N and 2N
calls and divides the difference by N, which cancels start-up and input
generation. The counts are exact and repeatable for a given binary, libm and
input, whatever else the machine does.

    python3 bench/count_instructions.py [--binary PATH] [--calls N] [--set realistic|tiny]
"""

import argparse
import re
import subprocess
import sys

CANDIDATES = ["vmq", "floor", "textbook", "boost", "Rmath"]


def instructions(binary, candidate, tail, input_set, calls):
    result = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
         binary, candidate, tail, input_set, str(calls)],
        capture_output=True, text=True, check=False)
    if result.returncode != 0:
        return None  # a candidate this build does not have
    match = re.search(r"Collected : (\d+)", result.stderr)
    if not match:
        sys.exit("no callgrind total in the output of %s:\n%s" % (binary, result.stderr))
    return int(match.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build-bench/bench/vmq_instruction_count")
    parser.add_argument("--calls", type=int, default=20000)
    parser.add_argument("--set", default="realistic", choices=["realistic", "tiny"])
    args = parser.parse_args()

    rows = []
    for tail in ("P", "Q"):
        for candidate in CANDIDATES:
            once = instructions(args.binary, candidate, tail, args.set, args.calls)
            if once is None:
                continue
            twice = instructions(args.binary, candidate, tail, args.set, 2 * args.calls)
            rows.append((tail, candidate, (twice - once) / args.calls))

    floor = {tail: per_call for tail, candidate, per_call in rows if candidate == "floor"}
    print("Instructions per call (callgrind, %s inputs, %d calls):\n" % (args.set, args.calls))
    print("| tail | candidate | instructions per call | above the floor |")
    print("| --- | --- | ---: | ---: |")
    for tail, candidate, per_call in rows:
        print("| %s | %s | %.1f | %+.1f |" % (tail, candidate, per_call, per_call - floor[tail]))


if __name__ == "__main__":
    main()
