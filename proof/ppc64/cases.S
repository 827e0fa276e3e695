/* SPDX-License-Identifier: MIT */
/*
 * ppc64el's cases (../ppc64el/cases.S) in ELFv1, big-endian: each
 * function is a descriptor in .opd (entry, TOC, environment), and a call
 * reads the callee's entry and TOC from its descriptor, whose address a
 * TOC word holds; the frame of a call has ELFv1's 48-byte header and the
 * 64-byte parameter save area.
 */
#define PPC_ABI_MACROS
	.text

.macro function name
	.globl \name
	.section ".opd", "aw"
	.p2align 3
\name:
	.quad .L.\name, .TOC.@tocbase, 0
	.previous
	.type \name, @function
	.p2align 2
.L.\name:
.endm

.macro done name
	.size \name, . - .L.\name
.endm

/* CTR = FN's entry, r2 = its TOC, from its descriptor. */
.macro libm_call fn
	.section ".toc", "aw"
.Ldescriptor_\fn:
	.quad \fn
	.previous
	addis 9, 2, .Ldescriptor_\fn@toc@ha
	ld 9, .Ldescriptor_\fn@toc@l(9)
	ld 10, 0(9)
	mtctr 10
	ld 2, 8(9)
.endm

.macro libm_bctrl fn
	bctrl
.endm

#define CALL_FRAME 112
#define TOC_SAVE 40

#include "../ppc64el/cases.S"
