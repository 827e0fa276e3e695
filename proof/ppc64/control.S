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
#define PPC_ABI_MACROS
	.text

.macro entry name
	.globl \name
	.section ".opd", "aw"
	.p2align 3
\name:
	.quad .L.\name, .TOC.@tocbase, 0
	.previous
	.type \name, @function
	.p2align 4
.L.\name:
.endm

.macro finish name
	.size \name, . - .L.\name
.endm

.macro libm_call fn
	.section ".toc", "aw"
.Ldescriptor_\fn:
	.quad \fn
	.previous
	addis 9, 2, .Ldescriptor_\fn@toc@ha
	ld 9, .Ldescriptor_\fn@toc@l(9)
	ld 10, 0(9)
	mtctr 10
#ifndef WRONG_CALLEE_TOC
	ld 2, 8(9)
#endif
.endm

#define P_FRAME 128 /* the 112-byte minimum, and 16 bytes for r31 */
#define Q_FRAME 112
#define TOC_SAVE 40

#include "../ppc64el/control.S"
