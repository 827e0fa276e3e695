#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Instructions per call of each candidate, counted by callgrind.

Runs vmq_instruction_count under `valgrind --tool=callgrind` for N and 2N
calls and divides the difference by N, which cancels start-up and input
generation. The counts are exact and repeatable for a given binary, libm and
input, whatever else the machine does.

    python3 bench/count_instructions.py [--binary PATH] [--calls N] [--set realistic|tiny]
    python3 bench/count_instructions.py --gate

--gate is the performance gate that CI runs: vmq's instructions per call on
both input sets, against the floor (the same arithmetic inline, built with
the library's flags), must stay within GATE_ABOVE_FLOOR, or it exits 1.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

def require_tools(binary):
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is not installed (Debian: valgrind): nothing can be counted")
    if not os.access(binary, os.X_OK):
        sys.exit("%s is not built: cmake --preset bench && cmake --build --preset bench" % binary)


def candidates(binary):
    """The candidates the binary was built with (bench/candidates.h), in order."""
    require_tools(binary)
    listed = subprocess.run([binary, "--list"], capture_output=True, text=True, check=True)
    return listed.stdout.split()


def instructions(binary, candidate, tail, input_set, calls):
    require_tools(binary)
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


# Measured: P pays one call level into the library (call, endbr64, the sign
# test and return around the expm1 call, 5 instructions); Q leaves the
# library as a tail call to exp and costs what the inline floor costs. The
# counts are exact, so half an instruction of room catches any addition.
GATE_ABOVE_FLOOR = {"P": 5.5, "Q": 0.5}


def per_call(binary, candidate, tail, input_set, calls):
    once = instructions(binary, candidate, tail, input_set, calls)
    if once is None:
        return None
    twice = instructions(binary, candidate, tail, input_set, 2 * calls)
    return (twice - once) / calls


def gate(binary, calls):
    failed = False
    for input_set in ("realistic", "tiny"):
        for tail in ("P", "Q"):
            vmq = per_call(binary, "vmq", tail, input_set, calls)
            floor = per_call(binary, "floor", tail, input_set, calls)
            above = vmq - floor
            ok = above <= GATE_ABOVE_FLOOR[tail]
            failed = failed or not ok
            print("gate: %s %-9s vmq %.1f, floor %.1f, %+.1f (bound %+.1f): %s"
                  % (tail, input_set, vmq, floor, above, GATE_ABOVE_FLOOR[tail],
                     "ok" if ok else "FAILED"))
    if failed:
        sys.exit("performance gate: vmq costs more instructions per call than allowed")
    print("performance gate: passed")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build-bench/bench/vmq_instruction_count")
    parser.add_argument("--calls", type=int, default=20000)
    parser.add_argument("--set", default="realistic", choices=["realistic", "tiny"])
    parser.add_argument("--gate", action="store_true", help="check vmq against the floor")
    args = parser.parse_args()
    present = candidates(args.binary)
    if "vmq" not in present or "floor" not in present:
        sys.exit("%s has no vmq or floor candidate (it lists: %s)"
                 % (args.binary, " ".join(present)))
    if args.gate:
        gate(args.binary, args.calls)
        return

    rows = []
    for tail in ("P", "Q"):
        for candidate in present:
            count = per_call(args.binary, candidate, tail, args.set, args.calls)
            if count is not None:
                rows.append((tail, candidate, count))

    floor = {tail: count for tail, candidate, count in rows if candidate == "floor"}
    print("Instructions per call (callgrind, %s inputs, %d calls):\n" % (args.set, args.calls))
    print("| tail | candidate | instructions per call | above the floor |")
    print("| --- | --- | ---: | ---: |")
    for tail, candidate, count in rows:
        print("| %s | %s | %.1f | %+.1f |" % (tail, candidate, count, count - floor[tail]))


if __name__ == "__main__":
    main()
