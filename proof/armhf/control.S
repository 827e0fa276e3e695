/* SPDX-License-Identifier: MIT */
/*
 * A correct armhf library, written by hand in the shape the cross g++ gives
 * cdf/exponential.cpp (Thumb-2, VFPv3-D16, the hard-float AAPCS): x in d0,
 * mu in d1, the result in d0; the sign test is vcmp with #0 and vmrs, and
 * libm is called through the PLT. Built with -DWRONG_<NAME>, one #ifdef
 * block plants the fault lift.py's WRONG_LIBRARIES names: code that breaks
 * one rule of the ABI or of the machine, which the lift must refuse or the
 * proof refute.
 */
	.syntax unified
	.arch armv7-a
	.fpu vfpv3-d16
	.thumb
	.text

.macro function name
	.globl \name
	.type \name, %function
	.thumb_func
	.p2align 2
\name:
.endm

function vmq_cdf_exponential_P
	vcmp.f64 d0, #0
#ifndef WRONG_NO_VMRS
	vmrs APSR_nzcv, fpscr
#endif
#ifdef WRONG_FLAGS_CLOBBERED
	/* The flags tested after a call: expm1 leaves NZCV as its own code set
	   them, not as the comparison did. */
	push {r3, lr}
	vneg.f64 d2, d0
	vdiv.f64 d0, d2, d1
	bl expm1(PLT)
	bmi 2f
	vneg.f64 d0, d0
	pop {r3, pc}
2:	vldr d0, 3f
	pop {r3, pc}
#else
	/* WRONG_NO_VMRS: the branch tests the APSR, which vcmp does not set:
	   the caller's flags decide. */
	bmi 1f
	vneg.f64 d0, d0
#ifdef WRONG_MISALIGNED_CALL
	push {lr}  /* sp 4 bytes off the 8 the AAPCS wants at a call */
#else
	push {r3, lr}
#endif
#ifdef WRONG_CALLEE_SAVED_FP
	vmov.f64 d8, d1  /* d8 is the caller's */
#endif
#ifdef WRONG_FP_SLOT_OVERLAP
	vpush {d8}
	vmov.f64 d8, d1
	str r0, [sp, #4]  /* the high word of d8's saved value */
#endif
	vdiv.f64 d0, d0, d1
#if defined(WRONG_CALLER_SAVED_FP)
	vmov.f64 d7, #-1.0  /* d7 is the callee's to change */
	bl expm1(PLT)
	vmul.f64 d0, d0, d7
#elif defined(WRONG_SPILL_BELOW_SP)
	vmov.f64 d7, #-1.0
	vstr d7, [sp, #-8]  /* below sp: the callee's frame */
	bl expm1(PLT)
	vldr d7, [sp, #-8]
	vmul.f64 d0, d0, d7
#else
	bl expm1(PLT)
	vneg.f64 d0, d0
#endif
#ifdef WRONG_FP_SLOT_OVERLAP
	vpop {d8}
#endif
#ifdef WRONG_RETURN_SLOT
	str r4, [sp, #4]  /* over the saved lr */
#endif
#ifdef WRONG_CALLER_FRAME
	str r4, [sp, #8]  /* the caller's frame, above the return slot */
#endif
#ifdef WRONG_MISALIGNED_CALL
	pop {pc}
#else
	pop {r3, pc}
#endif
1:	vldr d0, 3f
	bx lr
#endif
	.p2align 3
3:	.double 0.0
	.size vmq_cdf_exponential_P, . - vmq_cdf_exponential_P

function vmq_cdf_exponential_Q
#ifdef WRONG_ROUNDING_MODE
	/* FPSCR reset: round to nearest forced, the caller's mode and its
	   raised flags lost. */
	mov.w r3, #0
	vmsr fpscr, r3
#endif
	vcmp.f64 d0, #0
	vmrs APSR_nzcv, fpscr
	bmi 1f
	vneg.f64 d0, d0
	vdiv.f64 d0, d0, d1
#ifdef WRONG_CALLEE_SAVED
	mov r11, r0  /* r11 is the caller's */
#endif
#ifdef WRONG_CALLER_SAVED
	/* The return address kept in ip across the call: the PLT stub itself
	   writes ip. */
	mov ip, lr
	bl exp(PLT)
	bx ip
#else
	b exp(PLT)
#endif
1:
#ifdef WRONG_WRITABLE_CONSTANT
	/* 1.0 read from a writable word: whatever the process stored there. */
	ldr r3, 4f
2:	add r3, pc
	vldr d0, [r3]
#else
	vmov.f64 d0, #1.0
#endif
	bx lr
#ifdef WRONG_WRITABLE_CONSTANT
	.p2align 2
4:	.word .Lone - (2b + 4)
	.data
	.p2align 3
	.globl vmq_wrong_one
	.type vmq_wrong_one, %object
vmq_wrong_one:
.Lone:	.double 1.0
	.size vmq_wrong_one, 8
	.text
#endif
	.size vmq_cdf_exponential_Q, . - vmq_cdf_exponential_Q
	.section .note.GNU-stack, "", %progbits
