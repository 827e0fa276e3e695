#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the fuzzer's seed corpus: one 16-byte file per (x, mu) pair,
little-endian binary64, chosen at the corners where implementations break.

    python3 tests/fuzz/make_seed_corpus.py tests/fuzz/corpus
"""

import math
import os
import struct
import sys

INF = math.inf
NAN = math.nan
TINY = 5e-324  # smallest subnormal
SEEDS = {
    "negative_x": (-1.0, 1.0),
    "negative_x_nan_mu": (-1.0, NAN),
    "minus_zero_x": (-0.0, 1.0),
    "plus_zero_x": (0.0, 1.0),
    "nan_x": (NAN, 1.0),
    "inf_x": (INF, 1.0),
    "inf_over_inf": (INF, INF),
    "zero_over_zero": (0.0, 0.0),
    "x_over_zero_mu": (1.0, 0.0),
    "x_over_minus_zero_mu": (1.0, -0.0),
    "negative_mu": (1.0, -1.0),
    "negative_mu_overflow": (1000.0, -1.0),
    "underflow": (745.0, 1.0),
    "subnormal_x": (TINY, 1.0),
    "subnormal_mu": (1.0, TINY),
    "x_equals_mu": (3.0, 3.0),
    "tiny_ratio": (1e-20, 1.0),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, (x, mu) in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(struct.pack("<dd", x, mu))


if __name__ == "__main__":
    main()
