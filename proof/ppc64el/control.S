/* SPDX-License-Identifier: MIT */
/*
 * A correct ppc64el (ELFv2) library, written by hand the way GCC compiles
 * cdf/exponential.cpp with -fno-plt: the TOC from r12 at the global entry,
 * the sign test as a quiet fcmpu, and the call of expm1 or exp through the
 * inline PLT sequence (the linker binds the slot at load, -z now). Built
 * with -DWRONG_<NAME>, each #ifdef block plants one fault: the proof must
 * refuse or refute every one (lift.py's WRONG_LIBRARIES).
 */
#include "abi.inc" /* ELFv2's, or that of the file that includes this one */

/* P saves r31 in some wrong libraries: its frame has 16 bytes for it. */
#define P_FRAME (CALL_FRAME + 16)
#define Q_FRAME CALL_FRAME

function vmq_cdf_exponential_P
	xxlxor 0, 0, 0
#ifdef WRONG_KEPT_CR
	fcmpu 2, 1, 0		/* cr2 is the caller's (ELFv2 keeps cr2-cr4) */
	blt 2, .Lp_negative
#else
	fcmpu 0, 1, 0
#ifndef WRONG_CR_ACROSS_CALL
	blt 0, .Lp_negative
#endif
#endif
	mflr 0
	fneg 1, 1
#ifdef WRONG_OWN_LR_SAVE
	stdu 1, -P_FRAME(1)
	std 0, 16(1)		/* its own LR save doubleword: the callee's to write */
#else
	std 0, 16(1)		/* the caller's LR save doubleword, given to the callee */
#ifdef WRONG_PARTIAL_OVERLAP
	std 31, -16(1)		/* r31 kept in the protected zone, */
	std 2, -12(1)		/* and four bytes of its slot replaced */
#endif
	stdu 1, -P_FRAME(1)
#endif
#ifdef WRONG_KEPT_GPR
	mr 31, 2
#endif
#ifdef WRONG_KEPT_FPR
	fmr 14, 2
#endif
	fdiv 1, 1, 2
	std 2, TOC_SAVE(1)
#ifdef WRONG_CALLER_FRAME
	std 2, P_FRAME+TOC_SAVE(1)		/* the caller's TOC save doubleword */
#endif
	libm_call expm1
	libm_bctrl expm1
#ifdef WRONG_CR_ACROSS_CALL
	blt 0, .Lp_after
#endif
	ld 2, TOC_SAVE(1)
	addi 1, 1, P_FRAME
#ifdef WRONG_PARTIAL_OVERLAP
	ld 31, -16(1)
#endif
#ifdef WRONG_OWN_LR_SAVE
	ld 0, 16-P_FRAME(1)
#elif defined(WRONG_LR_SLOT)
	std 2, 16(1)		/* over the saved return address */
	ld 0, 16(1)
#elif defined(WRONG_CALLER_GPR)
				/* LR taken back from r0, which the call does not keep */
#else
	ld 0, 16(1)
#endif
#ifdef WRONG_CALLER_FPR
	fsub 1, 0, 1		/* +0 - expm1(t): f0 is not kept by the call */
#elif defined(WRONG_SIGN_LOST)
				/* expm1(t) returned as it came */
#else
	fneg 1, 1
#endif
	mtlr 0
	blr
#ifdef WRONG_CR_ACROSS_CALL
.Lp_after:
	ld 2, TOC_SAVE(1)
	addi 1, 1, P_FRAME
	ld 0, 16(1)
	mtlr 0
	xxlxor 1, 1, 1
	blr
#endif
	.p2align 4
.Lp_negative:
	fmr 1, 0
	blr
done vmq_cdf_exponential_P

function vmq_cdf_exponential_Q
	xxlxor 0, 0, 0
	fcmpu 0, 1, 0
	blt 0, .Lq_negative
	mflr 0
	fneg 1, 1
	std 0, 16(1)
	stdu 1, -Q_FRAME(1)
	fdiv 1, 1, 2
	std 2, TOC_SAVE(1)
	libm_call exp
	libm_bctrl exp
	ld 2, TOC_SAVE(1)
	addi 1, 1, Q_FRAME
	ld 0, 16(1)
	mtlr 0
	blr
	.p2align 4
.Lq_negative:
#ifdef WRONG_FPSCR
	mtfsfi 7, 1		/* the rounding mode set to toward zero */
#endif
	addis 9, 2, .Lone@toc@ha
	lfd 1, .Lone@toc@l(9)
	blr
done vmq_cdf_exponential_Q

#ifdef WRONG_WRITABLE_CONSTANT
	.data			/* a word any code may write */
	.globl vmq_one
#else
	.section .rodata.cst8, "aM", @progbits, 8
#endif
	.p2align 3
.Lone:
vmq_one:
	.quad 0x3ff0000000000000

	.section .note.GNU-stack, "", @progbits
