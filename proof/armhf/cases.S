/* SPDX-License-Identifier: MIT */
/*
 * Hand-written Thumb-2 functions, double f(double x, double mu), that run
 * every instruction of the armhf lifter's table, each where a wrong
 * meaning changes the result or the flags at some point of test_prove.py's
 * grid: every branch condition after vcmp and vmrs, both comparisons, each
 * operand order, the frame and a stack-clash probe, a literal, a call and
 * a tail call through the PLT.
 */
	.syntax unified
	.thumb
	.text

.macro function name
	.globl \name
	.type \name, %function
	.thumb_func
	.p2align 2
\name:
.endm

.macro done name
	.size \name, . - \name
.endm

/* x if the condition holds after vcmp x, mu, else mu. */
.macro branch cond
function branch_\cond
	vcmp.f64 d0, d1
	vmrs APSR_nzcv, fpscr
	b\cond 1f
	vmov.f64 d0, d1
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

/* vcmpe signals on a quiet NaN, vcmp with #0 does not. */
function signaling_compare
	vcmpe.f64 d0, #0
	vmrs APSR_nzcv, fpscr
	bmi 1f
	vmov.f64 d0, #1.0
1:	bx lr
done signaling_compare

.macro arithmetic name, op
function \name
	\op d0, d1, d0
	bx lr
done \name
.endm
	arithmetic divide, vdiv.f64
	arithmetic multiply, vmul.f64
	arithmetic add, vadd.f64
	arithmetic subtract, vsub.f64

function negate
	vneg.f64 d0, d1
	bx lr
done negate

/* A literal by pc-relative vldr, and one by GCC's Thumb PIC: an offset
   from a literal word, add rD, pc, a load through rD. */
function constant
	vldr d2, 2f
	vmul.f64 d0, d0, d2
	ldr r3, 3f
4:	add r3, pc
	vldr d4, [r3]
	vadd.f64 d0, d0, d4
	b 1f
	vmov.f64 d0, d1
1:	bx lr
	.p2align 3
2:	.double 0.5
5:	.double 0.25
3:	.word 5b - (4b + 4)
done constant

/* r4 is the caller's: pushed, used, popped; d8 too. */
function frame
	push {r4, lr}
	vpush {d8}
	sub sp, #16
	mov.w ip, #4096
	sub.w ip, sp, ip
	str.w r0, [ip, #4088]
	vmov.f64 d8, d0
	vstr d8, [sp, #8]
	mov r4, sp
	add r2, sp, #0
	add.w r3, r2, #8
	nop
	vldr d3, [r3]
	vsub.f64 d0, d3, d1
	str r4, [sp, #4]
	ldr r1, [sp, #4]
	ldr.w r4, [r1, #4]
	add sp, #16
	vpop {d8}
	pop {r4, pc}
done frame

function call_through_plt
	push {r3, lr}
	vdiv.f64 d0, d0, d1
	bl expm1(PLT)
	vneg.f64 d0, d0
	pop {r3, pc}
done call_through_plt

function tail_call
	vdiv.f64 d0, d0, d1
	b exp(PLT)
done tail_call
	.section .note.GNU-stack, "", %progbits
