/* SPDX-License-Identifier: MIT */
/*
 * Hand-written Arm functions, double f(double x, double mu) in the
 * soft-float ABI (x in r1:r0, mu in r3:r2, the result in r1:r0), that run
 * every instruction of the armel lifter's table, each where a wrong
 * meaning changes the result at some point of test_prove.py's grid: every
 * condition, both as a branch and as conditional execution; the flags of
 * each flag-setting instruction, with the shifter's carry and the V that
 * a logical one keeps; local calls and their returns; the frame, a
 * stack-clash probe and a literal; one helper called twice; libgcc's
 * division, additions and multiplication; a call and a tail call through
 * the PLT.
 *
 * A result that is a word the code computed leaves in r0, with r1 the
 * flags as a number (N 8, Z 4, C 2, V 1): a subnormal double, compared
 * bit for bit.
 */
	.syntax unified
	.arm
	.text

.macro function name
	.globl \name
	.type \name, %function
	.p2align 2
\name:
.endm

.macro done name
	.size \name, . - \name
.endm

/* r1 = NZCV as a number, by conditional execution. */
.macro flags_to_r1
	mov r1, #0
	orrmi r1, r1, #8
	orreq r1, r1, #4
	orrcs r1, r1, #2
	orrvs r1, r1, #1
.endm

/* x if the condition holds after cmp of the high words, else mu. */
.macro branch cond
function branch_\cond
	cmp r1, r3
	b\cond 1f
	mov r0, r2
	mov r1, r3
1:	bx lr
done branch_\cond
.endm
	branch eq
	branch ne
	branch cs
	branch cc
	branch mi
	branch pl
	branch vs
	branch vc
	branch hi
	branch ls
	branch ge
	branch lt
	branch gt
	branch le

/* 1 if the condition holds after cmn of the high words, else 0. */
.macro execute cond
function execute_\cond
	cmn r1, r3
	mov r0, #0
	mov\cond r0, #1
	mov r1, #0
	bx lr
done execute_\cond
.endm
	execute eq
	execute ne
	execute cs
	execute cc
	execute mi
	execute pl
	execute vs
	execute vc
	execute hi
	execute ls
	execute ge
	execute lt
	execute gt
	execute le

/* An instruction's result in r0 and its flags in r1, after a cmp that
 * sets all four (so that one which keeps C or V shows it). */
.macro flags name, instruction:vararg
function flags_\name
	mov ip, r0
	cmp r1, r3
	\instruction
	mov r0, ip
	flags_to_r1
	bx lr
done flags_\name
.endm
	flags cmp, cmp r0, r2
	flags cmn, cmn r1, r3
	flags cmn_immediate, cmn r0, #0
	flags teq, teq r1, r3
	flags teq_shifted, teq r0, r3, lsl #1
	flags movs, movs ip, r0
	flags movs_lsl, movs ip, r1, lsl #12
	flags mvns_asr, mvns ip, r1, asr #21
	flags mvns_immediate, mvns ip, #5
	flags orrs_lsl, orrs ip, r0, r3, lsl #1
	flags eors, eors ip, r1, r3
	flags lsls, lsls ip, r3, #1
	flags asrs, asrs ip, r1, #31
	flags asrs_32, asrs ip, r3, #32
	flags lsrs, lsrs ip, r1, #20
	flags lsrs_32, lsrs ip, r0, #32

/* Values without flags: the shifts, mvn, orr, add and subtract. */
function values
	lsl ip, r1, #3
	asr r0, r3, #7
	add r0, r0, ip
	mvn ip, r2, lsr #1
	orr r0, r0, ip
	sub r0, r0, r1
	orr r0, r0, r2, asr #2
	eor r0, r0, r3, lsl #5
	add r1, r3, #-2147483648
	mov r1, r1, lsr #12
	bx lr
done values

/* mu with its sign flipped, as GCC flips it: an add of the sign bit. */
function negate
	mov r0, r2
	add r1, r3, #-2147483648
	bx lr
done negate

/* A local helper that returns with bx, conditionally or not: 0 for x's
 * high word zero, else 7. */
helper_bx:
	orrs ip, r1, r1
	moveq r0, #0
	bxeq lr
	mov r0, #7
	bx lr

/* One that keeps r0 and returns by pop, as __aeabi_cdcmple does: the
 * other's result in r1, and the flags of cmp r1, r3 after it. */
helper_pop:
	push {r0, lr}
	bl helper_bx
	mov r1, r0
	cmp r1, r3
	pop {r0, pc}

function local_calls
	str lr, [sp, #-8]!
	bl helper_pop
	orrhi r1, r1, #8
	ldr pc, [sp], #8
done local_calls

/* r4 is the caller's: pushed, used, popped. The frame, a probe below sp,
 * a load and a post-indexed pop of one word, a literal. */
function frame
	push {r4, lr}
	mov ip, #4096
	sub ip, sp, ip
	str r0, [ip, #4088]
	sub sp, sp, #8
	mov r4, r1
	str r4, [sp, #4]
	push {r2}
	ldr r0, [sp, #8]
	pop {r4}
	orr r0, r0, r4
	ldr r1, 1f
	add sp, sp, #8
	pop {r4, pc}
1:	.word 0x3ff00000
done frame

function called_twice
	push {r4, lr}
	bl helper_bx
	mov r4, r0
	bl helper_bx
	add r0, r0, r4
	mov r1, #0
	pop {r4, pc}
done called_twice

/* x OP mu by libgcc's routines. */
.macro software name
function software_\name
	push {r4, lr}
	bl __aeabi_\name
	pop {r4, pc}
done software_\name
.endm
	software ddiv
	software dadd
	software dsub
	software drsub
	software dmul

function call_through_plt
	push {r4, lr}
	bl __aeabi_ddiv
	bl expm1(PLT)
	add r1, r1, #-2147483648
	pop {r4, pc}
done call_through_plt

function tail_call
	push {r4, lr}
	bl __aeabi_ddiv
	pop {r4, lr}
	b exp(PLT)
done tail_call
	.section .note.GNU-stack, "", %progbits
