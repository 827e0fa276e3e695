/* SPDX-License-Identifier: MIT */
/*
 * ppc64el's control library (../ppc64el/control.S) in ELFv1, big-endian,
 * as GCC compiles cdf/exponential.cpp for it with -fno-plt: each function
 * a descriptor in .opd, r2 its TOC at entry, and the call of expm1 or exp
 * through the TOC word that holds the callee's descriptor's address: its
 * entry into CTR and its TOC into r2, saved at 40 in the function's own
 * frame (112 bytes at least: the 48-byte header and the parameter save
 * area). WRONG_CALLEE_TOC plants ELFv1's own fault: a call that leaves
 * r2 the caller's TOC.
 */
#include "abi.inc"
#include "../ppc64el/control.S"
