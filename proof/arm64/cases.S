/* SPDX-License-Identifier: MIT */
/*
 * Hand-written functions, double f(double x, double mu), that run every
 * instruction of the arm64 lifter's table, each where a wrong meaning
 * changes the result or the flags at some point of test_prove.py's grid:
 * every branch condition after a comparison, each operand order, the
 * frame, a kept d register saved and restored, a call through the GOT and
 * a tail call, each also through the PLT, and the branch protection.
 */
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

/* x if the condition holds after fcmp x, mu, else mu. */
.macro branch cond
function branch_\cond
	fcmp d0, d1
	b.\cond 1f
	fmov d0, d1
1:	ret
done branch_\cond
.endm
	branch eq
	branch ne
	branch hs
	branch lo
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

/* fcmpe signals on a quiet NaN, fcmp with #0.0 does not. */
function signaling_compare
	fcmpe d0, d1
	b.mi 1f
	fmov d0, #1.0
1:	ret
done signaling_compare

function compare_with_zero
	fcmp d0, #0.0
	b.pl 1f
	movi d0, #0
1:	ret
done compare_with_zero

function divide
	fdiv d2, d1, d0
	fmov d0, d2
	ret
done divide

function multiply
	fmul d0, d1, d0
	ret
done multiply

function add
	fadd d0, d1, d0
	ret
done add

function subtract
	fsub d0, d1, d0
	ret
done subtract

/* The greater of x and mu, as clang clamps P at 0: NaNs, and +0 above
   -0, in either operand order. */
function maximum
	fmax d0, d0, d1
	ret
done maximum

function maximum_swapped
	fmax d0, d1, d0
	ret
done maximum_swapped

/* The bits through a general register, a sign flip, +0 added: -0 + +0 is
   +0, a NaN keeps its payload. */
function bits
	fmov x1, d0
	fmov d2, x1
	fneg d2, d2
	movi d3, #0
	fadd d0, d2, d3
	ret
done bits

function frame
	stp x29, x30, [sp, #-32]!
	mov x29, sp
	str d0, [sp, #16]
	sub sp, sp, #16
	nop
	add sp, sp, #16
	ldr d2, [sp, #16]
	fsub d0, d2, d1
	ldp x29, x30, [sp], #32
	ret
done frame

/* d8 is the caller's: saved with d9 as a pair, used, and restored; a
   store and a load at an offset ldr and str cannot scale; a cmp whose
   NZCV no branch tests. */
function kept_fp
	stp d8, d9, [sp, #-32]!
	cmp sp, #0
	fmov d8, d0
	stur d8, [sp, #20]
	ldur d2, [sp, #20]
	fsub d0, d2, d1
	ldp d8, d9, [sp], #32
	ret
done kept_fp

function constant
	adrp x2, half
	ldr d2, [x2, #:lo12:half]
	fmul d0, d0, d2
	b 1f
	fmov d0, d1
1:	ret
done constant

function call_through_got
	stp x29, x30, [sp, #-16]!
	mov x29, sp
	adrp x0, :got:expm1
	ldr x0, [x0, #:got_lo12:expm1]
	fdiv d0, d0, d1
	blr x0
	fneg d0, d0
	ldp x29, x30, [sp], #16
	ret
done call_through_got

function tail_call
	adrp x16, :got:exp
	ldr x16, [x16, #:got_lo12:exp]
	fdiv d0, d0, d1
	br x16
done tail_call

/* clang's calls, through the PLT stubs (adrp x16, ldr x17, add x16,
   br x17), with -mbranch-protection's landing pad and x30 signed against
   sp while it is saved: a wrong autiasp faults the return under qemu's
   PAuth. */
function call_through_plt
	bti c
	paciasp
	stp x29, x30, [sp, #-16]!
	mov x29, sp
	fdiv d0, d0, d1
	bl expm1
	fneg d0, d0
	ldp x29, x30, [sp], #16
	autiasp
	ret
done call_through_plt

/* Armv8.3-A's retaa: autiasp and ret in one. */
	.arch armv8.3-a
function call_returning_authenticated
	paciasp
	stp x29, x30, [sp, #-16]!
	mov x29, sp
	fdiv d0, d0, d1
	bl exp
	ldp x29, x30, [sp], #16
	retaa
done call_returning_authenticated
	.arch armv8-a

function tail_through_plt
	bti c
	fdiv d0, d0, d1
	b exp
done tail_through_plt

	.section .rodata
	.p2align 3
half:	.double 0.5
	.section .note.GNU-stack, "", %progbits
