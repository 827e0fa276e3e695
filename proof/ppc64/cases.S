/* SPDX-License-Identifier: MIT */
/*
 * ppc64el's cases (../ppc64el/cases.S) in ELFv1, big-endian: each
 * function is a descriptor in .opd (entry, TOC, environment), and a call
 * reads the callee's entry and TOC from its descriptor, whose address a
 * TOC word holds; the frame of a call has ELFv1's 48-byte header and the
 * 64-byte parameter save area.
 */
#include "abi.inc"
#include "../ppc64el/cases.S"
