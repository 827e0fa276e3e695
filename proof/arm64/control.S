/* SPDX-License-Identifier: MIT */
/*
 * The library by hand, as GCC compiles cdf/exponential.cpp for AArch64
 * (-O2 -fPIC -fno-plt): P calls expm1 through its GOT slot with a frame
 * record, Q tail-calls exp. Built with -DWRONG_<NAME>, one block below
 * plants one fault a caller would see; lift.py's WRONG_LIBRARIES says how
 * the proof must stop each.
 */
	.text

	.globl vmq_cdf_exponential_P
	.type vmq_cdf_exponential_P, %function
	.p2align 2
vmq_cdf_exponential_P:
#ifdef WRONG_FLAGS_ACROSS_CALL
	/* The sign test's NZCV taken as if expm1 kept it. */
	stp x29, x30, [sp, #-16]!
	mov x29, sp
	fcmp d0, #0.0
	fneg d0, d0
	adrp x0, :got:expm1
	ldr x0, [x0, #:got_lo12:expm1]
	fdiv d0, d0, d1
	blr x0
	fneg d0, d0
	b.pl 2f
	movi d0, #0
2:	ldp x29, x30, [sp], #16
	ret
#endif
	fcmp d0, #0.0
	b.pl 1f
	movi d0, #0
	ret
1:	fneg d0, d0
#ifdef WRONG_PARTIAL_OVERLAP
	/* x29's slot at sp+8; the double at sp+12 replaces its high half. */
	stp x30, x29, [sp, #-32]!
	str d0, [sp, #12]
#elif defined(WRONG_AUTHENTICATED_SP)
	/* x30 signed with sp 16 below the sp autiasp authenticates it with:
	   the authentication fails and the return faults. */
	sub sp, sp, #16
	paciasp
	stp x29, x30, [sp]
#else
	stp x29, x30, [sp, #-16]!
#endif
#ifdef WRONG_RETURN_SLOT
	str d0, [sp, #8] /* over the saved x30 */
#endif
	adrp x0, :got:expm1
	ldr x0, [x0, #:got_lo12:expm1]
	mov x29, sp
	fdiv d0, d0, d1
#ifdef WRONG_CALLER_SAVED_FP
	fmov d7, #-1.0 /* kept across the call in a register expm1 may change */
	blr x0
	fmul d0, d0, d7
#elif defined(WRONG_CALLER_SAVED_GENERAL)
	adrp x1, minus_one /* likewise, in a general register */
	blr x0
	ldr d2, [x1, #:lo12:minus_one]
	fmul d0, d0, d2
#elif defined(WRONG_MISALIGNED_CALL)
	sub sp, sp, #8 /* expm1 entered with sp 8 bytes off the 16 AAPCS64 wants */
	blr x0
	add sp, sp, #8
	fneg d0, d0
#else
	blr x0
	fneg d0, d0
#endif
#ifdef WRONG_PARTIAL_OVERLAP
	ldp x30, x29, [sp], #32
#elif defined(WRONG_AUTHENTICATED_SP)
	ldp x29, x30, [sp], #16
	autiasp
#else
	ldp x29, x30, [sp], #16
#endif
	ret
	.size vmq_cdf_exponential_P, . - vmq_cdf_exponential_P

	.globl vmq_cdf_exponential_Q
	.type vmq_cdf_exponential_Q, %function
	.p2align 2
vmq_cdf_exponential_Q:
#ifdef WRONG_CALLER_FRAME
	str d1, [sp, #8] /* the caller's frame, which AAPCS64 never gives the callee */
#endif
#ifdef WRONG_ROUNDING_MODE
	msr fpcr, xzr /* round to nearest, for the caller too */
#endif
#ifdef WRONG_FLAGS_WRITTEN
	msr fpsr, xzr /* the caller's raised flags cleared */
#endif
	fcmp d0, #0.0
#ifdef WRONG_FLAGS_CLOBBERED
	cmp sp, #0 /* NZCV of sp - 0: N clear, so b.pl is always taken */
#endif
	b.pl 1f
#ifdef WRONG_WRITABLE_CONSTANT
	adrp x1, writable_one
	ldr d0, [x1, #:lo12:writable_one]
#else
	fmov d0, #1.0
#endif
	ret
1:	fneg d0, d0
#ifdef WRONG_CALLEE_SAVED_GENERAL
	mov x19, x29
#endif
#ifdef WRONG_CALLEE_SAVED_FP
	fmov d8, d1
#endif
	adrp x16, :got:exp
	ldr x16, [x16, #:got_lo12:exp]
	fdiv d0, d0, d1
	br x16
	.size vmq_cdf_exponential_Q, . - vmq_cdf_exponential_Q

	.section .rodata
	.p2align 3
minus_one:
	.double -1.0

#ifdef WRONG_WRITABLE_CONSTANT
	/* Exported, so that a caller can show what anyone may write there. */
	.data
	.p2align 3
	.globl one_in_data
one_in_data:
writable_one:
	.double 1.0
#endif
	.section .note.GNU-stack, "", %progbits
