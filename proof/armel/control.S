/* SPDX-License-Identifier: MIT */
/*
 * A correct armel library, written by hand in the shape the cross g++ gives
 * cdf/exponential.cpp (Arm code, the soft-float AAPCS): x in r1:r0, mu in
 * r3:r2, the result in r1:r0, each double's low word first. The sign test
 * is libgcc's __aeabi_dcmpun and __aeabi_dcmpge, linked into the library;
 * the division is libgcc's __aeabi_ddiv, and libm is called through the
 * PLT. Built with -DWRONG_<NAME>, one #ifdef block plants the fault
 * lift.py's WRONG_LIBRARIES names: code that breaks one rule of the ABI or
 * of the machine, which the lift must refuse or the proof refute.
 */
	.syntax unified
	.arch armv5te
	.arm
	.text
	.global __aeabi_dcmpun
	.global __aeabi_dcmpge
	.global __aeabi_ddiv

.macro function name
	.globl \name
	.type \name, %function
	.p2align 2
\name:
.endm

/* x kept in r5:r4 and mu in r7:r6, with r3:r2 = +0 for the comparison. */
.macro enter
	push {r4, r5, r6, r7, r8, lr}
	mov r6, r2
	mov r7, r3
	mov r2, #0
	mov r3, #0
	mov r4, r0
	mov r5, r1
.endm

/* x unordered with +0 goes to the division (1f), else r1:r0 = x again. */
.macro unordered
	bl __aeabi_dcmpun(PLT)
	cmp r0, #0
	bne 1f
	mov r2, #0
	mov r3, #0
	mov r0, r4
	mov r1, r5
.endm

/* r0 = (x >= +0), its flags those of the test of r0. */
.macro greater_or_equal
	bl __aeabi_dcmpge(PLT)
	cmp r0, #0
.endm

/* (-x)/mu, in r1:r0: -x by the sign bit of its high word. */
.macro divide
1:	mov r2, r6
	mov r3, r7
	mov r0, r4
	add r1, r5, #-2147483648
	bl __aeabi_ddiv(PLT)
.endm

function vmq_cdf_exponential_P
	enter
#ifndef WRONG_NO_UNORDERED_TEST
	unordered
#endif
	greater_or_equal
#ifndef WRONG_FLAGS_CLOBBERED
	beq 2f
#endif
	divide
#ifdef WRONG_FLAGS_CLOBBERED
	/* The flags tested after the division: __aeabi_ddiv leaves NZCV as
	   its own code set them, not as the comparison did. */
	beq 2f
#endif
#ifdef WRONG_CALLEE_SAVED
	mov r9, r0  /* r9 is the caller's */
#endif
#if defined(WRONG_CALLER_SAVED)
	mov r2, #-2147483648  /* r2 is the callee's to change */
	bl expm1(PLT)
	eor r1, r1, r2
#elif defined(WRONG_SPILL_BELOW_SP)
	mov r2, #-2147483648
	str r2, [sp, #-4]  /* below sp: the callee's frame */
	bl expm1(PLT)
	ldr r2, [sp, #-4]
	eor r1, r1, r2
#else
	bl expm1(PLT)
	add r1, r1, #-2147483648
#endif
#ifdef WRONG_RETURN_SLOT
	str r0, [sp, #20]  /* over the saved lr */
#endif
#ifdef WRONG_CALLER_FRAME
	str r0, [sp, #24]  /* the caller's frame, above the return slot */
#endif
#ifdef WRONG_SLOT_OVERLAP
	str r0, [sp, #2]  /* the high half of r4's slot and the low half of r5's */
#endif
	pop {r4, r5, r6, r7, r8, pc}
2:	mov r0, #0
	mov r1, #0
	pop {r4, r5, r6, r7, r8, pc}
	.size vmq_cdf_exponential_P, . - vmq_cdf_exponential_P

function vmq_cdf_exponential_Q
	enter
	unordered
	greater_or_equal
	beq 2f
	divide
	pop {r4, r5, r6, r7, r8, lr}
	b exp(PLT)
2:
#ifdef WRONG_WRITABLE_CONSTANT
	/* 1.0's high word read from a writable word: whatever the process
	   stored there. */
	ldr r3, 4f
3:	add r3, pc, r3
	ldr r1, [r3]
#else
	ldr r1, 4f
#endif
	mov r0, #0
	pop {r4, r5, r6, r7, r8, pc}
	.p2align 2
#ifdef WRONG_WRITABLE_CONSTANT
4:	.word .Lone - (3b + 8)
	.data
	.p2align 3
	.globl vmq_wrong_one
	.type vmq_wrong_one, %object
vmq_wrong_one:
.Lone:	.word 0x3ff00000
	.size vmq_wrong_one, 4
	.text
#else
4:	.word 0x3ff00000
#endif
	.size vmq_cdf_exponential_Q, . - vmq_cdf_exponential_Q
	.section .note.GNU-stack, "", %progbits
