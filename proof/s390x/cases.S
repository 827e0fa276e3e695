/* SPDX-License-Identifier: MIT */
/*
 * Hand-written functions, double f(double x, double mu), that run every
 * instruction of the s390x lifter's table, each where a wrong meaning
 * changes the result or the flags at some point of test_prove.py's grid:
 * each branch mask after a comparison, both comparisons, each operand
 * order, the frame and the caller's save area, a call and a tail call
 * through the PLT.
 */
	.text

.macro function name
	.globl \name
	.type \name, @function
	.p2align 3
\name:
.endm

.macro done name
	.size \name, . - \name
.endm

/* x if the branch is taken after cdbr x, mu, else mu. */
.macro branch cond
function branch_\cond
	cdbr %f0, %f2
	j\cond 1f
	ldr %f0, %f2
1:	br %r14
done branch_\cond
.endm
	branch o
	branch h
	branch nle
	branch l
	branch nhe
	branch lh
	branch ne
	branch e
	branch nlh
	branch he
	branch nl
	branch le
	branch nh
	branch no

/* kdbr signals on a quiet NaN, cdbr does not. */
function signaling_compare
	lzdr %f4
	kdbr %f0, %f4
	jl 1f
	ldr %f0, %f2
1:	br %r14
done signaling_compare

/* Load and test: mu for a zero, the copy's sign flipped (lcdfr, which
   keeps the condition code) for less than zero, +0 for greater, and a
   NaN's copy through adbr. z/Architecture quiets a signaling NaN in
   ltdbr and raises invalid; qemu-user copies it unchanged and raises
   nothing. The adbr makes the two alike (it quiets and raises invalid on
   a signaling NaN itself), so the comparison checks the condition code
   and the copy, not the quieting: the library only divides the copy. */
function load_and_test
	ltdbr %f4, %f0
	jo 3f
	je 2f
	lcdfr %f4, %f4
	jl 1f
	lzdr %f4
1:	ldr %f0, %f4
	br %r14
2:	ldr %f0, %f2
	br %r14
3:	adbr %f4, %f2
	ldr %f0, %f4
	br %r14
done load_and_test

function divide
	ddbr %f2, %f0
	ldr %f0, %f2
	br %r14
done divide

function multiply
	mdbr %f2, %f0
	ldr %f0, %f2
	br %r14
done multiply

function add
	adbr %f2, %f0
	ldr %f0, %f2
	br %r14
done add

/* The sign flip of mu - x. */
function subtract
	sdbr %f2, %f0
	lcdbr %f0, %f2
	br %r14
done subtract

/* f8 is the caller's: saved in the frame, used, restored; r14 and r15 in
   the caller's save area. */
function frame
	stmg %r14, %r15, 112(%r15)
	lay %r15, -176(%r15)
	std %f8, 160(%r15)
	ldr %f8, %f0
	std %f8, 168(%r15)
	la %r3, 168(%r15)
	stg %r3, 8(%r15)
	lg %r4, 8(%r15)
	aghi %r15, 0
	nopr %r7
	ld %f6, 0(%r4)
	sdbr %f6, %f2
	ld %f8, 160(%r15)
	ldr %f0, %f6
	lmg %r14, %r15, 288(%r15)
	br %r14
done frame

function constant
	larl %r5, half
	ld %f4, 0(%r5)
	mdbr %f0, %f4
	j 1f
	ldr %f0, %f2
1:	br %r14
done constant

function call_through_plt
	stmg %r14, %r15, 112(%r15)
	lay %r15, -160(%r15)
	ddbr %f0, %f2
	brasl %r14, expm1@PLT
	lcdbr %f0, %f0
	lmg %r14, %r15, 272(%r15)
	br %r14
done call_through_plt

function tail_call
	ddbr %f0, %f2
	jg exp@PLT
done tail_call

	.section .rodata
	.p2align 3
half:	.double 0.5
	.section .note.GNU-stack, "", @progbits
