#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Both tails from Python, through ctypes.

ctypes knows nothing of the C prototypes: without argtypes it would pass
1.5 and 2.0 as ints, and without restype read the double result as an int.
Both must be set.

    python3 python_ctypes.py [LIBRARY]      (default: libvmq.so.1)
"""
import ctypes
import sys

vmq = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "libvmq.so.1")
for name in ("vmq_cdf_exponential_P", "vmq_cdf_exponential_Q"):
    function = getattr(vmq, name)
    function.argtypes = [ctypes.c_double, ctypes.c_double]
    function.restype = ctypes.c_double

print("P(1.5, 2) =", vmq.vmq_cdf_exponential_P(1.5, 2.0))
print("Q(1.5, 2) =", vmq.vmq_cdf_exponential_Q(1.5, 2.0))
