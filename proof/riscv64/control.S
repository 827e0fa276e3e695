/* SPDX-License-Identifier: MIT */
/*
 * The library by hand, as GCC compiles cdf/exponential.cpp for RV64GC
 * (-O2 -fPIC): the signaling flt.d with fflags read before it and written
 * back after it, so that x < 0 raises nothing but for a signaling NaN; P
 * calls expm1 through the PLT, Q tail-calls exp. Built with
 * -DWRONG_<NAME>, one block below plants one fault a caller would see;
 * lift.py's WRONG_LIBRARIES says how the proof must stop each.
 */
	.option pic
	.text

	.globl vmq_cdf_exponential_P
	.type vmq_cdf_exponential_P, @function
	.p2align 1
vmq_cdf_exponential_P:
	fmv.d.x fa5, zero
	frflags a4
	flt.d a5, fa0, fa5
	fsflags a4
	bnez a5, 1f
	fneg.d fa0, fa0
#ifdef WRONG_PARTIAL_OVERLAP
	/* s0's slot at 8(sp); the double at 12(sp) replaces its high half. */
	addi sp, sp, -32
	sd ra, 24(sp)
	sd s0, 8(sp)
	fsd fa0, 12(sp)
#else
	addi sp, sp, -16
	sd ra, 8(sp)
#endif
#ifdef WRONG_RETURN_SLOT
	fsd fa0, 8(sp) /* over the saved ra */
#endif
	fdiv.d fa0, fa0, fa1
#ifdef WRONG_CALLER_SAVED_FP
2:	auipc a5, %pcrel_hi(minus_one)
	fld ft0, %pcrel_lo(2b)(a5) /* kept across the call in a register expm1 may change */
	call expm1@plt
	fmul.d fa0, fa0, ft0
#elif defined(WRONG_CALLER_SAVED_GENERAL)
2:	auipc a1, %pcrel_hi(minus_one) /* likewise, in a general register */
	call expm1@plt
	fld fa5, %pcrel_lo(2b)(a1)
	fmul.d fa0, fa0, fa5
#elif defined(WRONG_MISALIGNED_CALL)
	addi sp, sp, -8 /* expm1 entered with sp 8 bytes off the 16 LP64D wants */
	call expm1@plt
	addi sp, sp, 8
	fneg.d fa0, fa0
#else
	call expm1@plt
	fneg.d fa0, fa0
#endif
#ifdef WRONG_PARTIAL_OVERLAP
	ld s0, 8(sp)
	ld ra, 24(sp)
	addi sp, sp, 32
#else
	ld ra, 8(sp)
	addi sp, sp, 16
#endif
	ret
1:	fmv.d.x fa0, zero
	ret
	.size vmq_cdf_exponential_P, . - vmq_cdf_exponential_P

	.globl vmq_cdf_exponential_Q
	.type vmq_cdf_exponential_Q, @function
	.p2align 1
vmq_cdf_exponential_Q:
#ifdef WRONG_CALLER_FRAME
	fsd fa1, 8(sp) /* the caller's frame, which LP64D never gives the callee */
#endif
#ifdef WRONG_ROUNDING_MODE
	fsrm zero /* round to nearest, for the caller too */
#endif
	fmv.d.x fa5, zero
	frflags a4
	flt.d a5, fa0, fa5
#ifdef WRONG_FLAGS_WRITTEN
	fsflags zero /* the caller's raised flags cleared with the comparison's */
#else
	fsflags a4
#endif
#ifdef WRONG_FLAGS_CLOBBERED
	mv a5, a4 /* the branch tests the flags read, not the comparison */
#endif
	bnez a5, 1f
	fneg.d fa0, fa0
#ifdef WRONG_CALLEE_SAVED_GENERAL
	mv s1, a4
#endif
#ifdef WRONG_CALLEE_SAVED_FP
	fmv.d fs0, fa1
#endif
#ifdef WRONG_DIVISION_FLAGS_TAKEN_BACK
	frflags a3 /* the value read, written back after the division: its flags lost */
	fdiv.d fa0, fa0, fa1
	fsflags a3
#else
	fdiv.d fa0, fa0, fa1
#endif
	tail exp@plt
#ifdef WRONG_WRITABLE_CONSTANT
1:	auipc a5, %pcrel_hi(writable_one)
	fld fa0, %pcrel_lo(1b)(a5)
#else
1:	auipc a5, %pcrel_hi(one)
	fld fa0, %pcrel_lo(1b)(a5)
#endif
	ret
	.size vmq_cdf_exponential_Q, . - vmq_cdf_exponential_Q

	.section .rodata
	.p2align 3
one:	.double 1.0
minus_one:
	.double -1.0

#ifdef WRONG_WRITABLE_CONSTANT
	/* Exported as well, so that a caller can show what anyone may write there. */
	.data
	.p2align 3
	.globl one_in_data
one_in_data:
writable_one:
	.double 1.0
#endif
	.section .note.GNU-stack, "", %progbits
