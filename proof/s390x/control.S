/* SPDX-License-Identifier: MIT */
/*
 * A correct s390x library, written by hand the way GCC compiles
 * cdf/exponential.cpp: the sign test as a quiet cdbr against +0, P's call
 * of expm1 through its PLT stub from a frame with the callee's 160-byte
 * register save area, Q's tail call of exp, and Q's 1.0 read-only. Built
 * with -DWRONG_<NAME>, each #ifdef block plants one fault: the proof must
 * refuse or refute every one (lift.py's WRONG_LIBRARIES).
 */
	.machinemode zarch
	.machine "z196"
	.text

	.globl vmq_cdf_exponential_P
	.type vmq_cdf_exponential_P, @function
	.p2align 3
vmq_cdf_exponential_P:
#ifdef WRONG_KEPT_FPR
	lzdr %f8		/* f8 is the caller's */
	cdbr %f0, %f8
#else
	lzdr %f4
	cdbr %f0, %f4
#endif
#ifdef WRONG_CC_CLOBBERED
	lcdbr %f0, %f0		/* sets the condition code from -x */
	jl .Lp_negative
#else
	jl .Lp_negative
	lcdbr %f0, %f0
#endif
#ifdef WRONG_PARTIAL_OVERLAP
	stmg %r13, %r15, 104(%r15)
	stg %r0, 100(%r15)	/* four bytes of r13's slot replaced */
#else
	stmg %r14, %r15, 112(%r15)
#endif
#ifdef WRONG_CALLER_FRAME
	std %f2, 160(%r15)	/* above the register save area: the caller's */
#endif
#ifndef WRONG_NO_SAVE_AREA
	lay %r15, -160(%r15)
#endif
#ifdef WRONG_CALLER_GPR
	lay %r5, 272(%r15)	/* where r14 and r15 are, in r5 across the call */
#endif
	ddbr %f0, %f2
	brasl %r14, expm1@PLT
#ifdef WRONG_RETURN_SLOT
	stg %r6, 272(%r15)	/* over the saved return address */
#endif
#ifdef WRONG_NO_SAVE_AREA
	lmg %r14, %r15, 112(%r15)
#elif defined(WRONG_PARTIAL_OVERLAP)
	lmg %r13, %r15, 264(%r15)
#elif defined(WRONG_CALLER_GPR)
	lmg %r14, %r15, 0(%r5)
#else
	lmg %r14, %r15, 272(%r15)
#endif
#ifdef WRONG_CALLER_FPR
	sdbr %f4, %f0		/* +0 - expm1(t): f4 is not kept by the call */
	ldr %f0, %f4
#elif defined(WRONG_SIGN_LOST)
				/* expm1(t) returned as it came */
#else
	lcdbr %f0, %f0
#endif
	br %r14
.Lp_negative:
	lzdr %f0
	br %r14
	.size vmq_cdf_exponential_P, . - vmq_cdf_exponential_P

	.globl vmq_cdf_exponential_Q
	.type vmq_cdf_exponential_Q, @function
	.p2align 3
vmq_cdf_exponential_Q:
#ifdef WRONG_KEPT_GPR
	larl %r6, .Lone		/* r6 is the caller's */
#else
	larl %r5, .Lone
#endif
	lzdr %f4
	cdbr %f0, %f4
	jl .Lq_negative
	lcdbr %f0, %f0
	ddbr %f0, %f2
	jg exp@PLT
.Lq_negative:
#ifdef WRONG_FPC
	srnm 1			/* the rounding mode set to toward zero */
#endif
#ifdef WRONG_KEPT_GPR
	ld %f0, 0(%r6)
#else
	ld %f0, 0(%r5)
#endif
	br %r14
	.size vmq_cdf_exponential_Q, . - vmq_cdf_exponential_Q

#ifdef WRONG_WRITABLE_CONSTANT
	.data			/* a word any code may write */
	.globl vmq_one
#else
	.section .rodata
#endif
	.p2align 3
.Lone:
vmq_one:
	.quad 0x3ff0000000000000

	.section .note.GNU-stack, "", @progbits
