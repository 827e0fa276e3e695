/* SPDX-License-Identifier: MIT */
/*
 * Hand-written n64 functions, double f(double x, double mu), that run
 * every instruction of the mips64el lifter's table, each where a wrong
 * meaning changes the result or the flags at some point of test_prove.py's
 * grid: every comparison and both FCC branches, each operand order, a
 * double's bits through general registers (the sign bit as GCC makes it,
 * lui's sign extension, li of a negative and of a 16-bit unsigned number),
 * the frame and the stack-clash probe, a constant through a local GOT word,
 * a call and a tail call through global GOT words, each with its delay
 * slot, and the delay slots' work on both sides of a branch.
 */
	.abicalls
	.set noreorder
	.text

.macro function name
	.globl \name
	.type \name, @function
	.ent \name
\name:
.endm

.macro done name
	.end \name
	.size \name, . - \name
.endm

/* reg = this function's gp, from its address in t9. */
.macro gp_of name, reg
	lui \reg, %hi(%neg(%gp_rel(\name)))
	daddu \reg, \reg, $25
	daddiu \reg, \reg, %lo(%neg(%gp_rel(\name)))
.endm

/* x if the comparison of x with mu holds (bc1t) or fails (bc1f), else mu. */
.macro comparison cond, branch
function \cond\()_\branch
	c.\cond\().d $f12, $f13
	\branch 1f
	nop
	mov.d $f12, $f13
1:	jr $ra
	mov.d $f0, $f12
done \cond\()_\branch
.endm
	comparison ule, bc1t
	comparison ult, bc1t
	comparison ole, bc1t
	comparison olt, bc1f
	comparison eq, bc1t
	comparison ueq, bc1t
	comparison un, bc1t
	comparison lt, bc1t
	comparison le, bc1f
	comparison nge, bc1t
	comparison ngt, bc1t

/*
 * Each delay slot doing work that the result shows: the branch's on both
 * of its sides, b's. x where the branch is taken, else x + mu.
 */
.macro slot_work branch, cond
function slot_\branch
	mov.d $f0, $f13
	c.\cond\().d $f12, $f13
	\branch 1f
	mov.d $f0, $f12
	b 1f
	add.d $f0, $f0, $f13
	mov.d $f0, $f12
1:	jr $ra
	nop
done slot_\branch
.endm
	slot_work bc1t, olt
	slot_work bc1f, ole

/* A comparison into another condition bit. */
function condition_bit
	c.olt.d $fcc3, $f12, $f13
	bc1t $fcc3, 1f
	nop
	mov.d $f12, $f13
1:	jr $ra
	mov.d $f0, $f12
done condition_bit

.macro arithmetic name, op
function \name
	\op $f0, $f13, $f12
	jr $ra
	nop
done \name
.endm
	arithmetic divide, div.d
	arithmetic multiply, mul.d
	arithmetic add, add.d
	arithmetic subtract, sub.d

/* x's sign flipped as GCC flips it, then bits of both halves flipped. */
function bits
	dmfc1 $8, $f12
	li $9, -1
	dsll32 $9, $9, 31
	xor $10, $9, $8
	lui $11, 0x8000
	xor $10, $10, $11
	li $12, 0xfff0
	xor $10, $10, $12
	move $13, $10
	dmtc1 $13, $f2
	jr $ra
	mov.d $f0, $f2
done bits

/* s0 and $f24 are the caller's: saved, used, restored; the probe first. */
function frame
	sd $0, -32($sp)
	daddiu $sp, $sp, -32
	sd $16, 16($sp)
	sdc1 $f24, 8($sp)
	sdc1 $f12, 0($sp)
	daddiu $16, $sp, 0
	ldc1 $f24, 0($16)
	sub.d $f0, $f24, $f13
	ldc1 $f24, 8($sp)
	ld $16, 16($sp)
	jr $ra
	daddiu $sp, $sp, 32
done frame

function constant
	gp_of constant, $3
	ld $2, %got_page(half)($3)
	ldc1 $f2, %got_ofst(half)($2)
	mul.d $f0, $f12, $f2
	b 1f
	nop
	mov.d $f0, $f13
1:	jr $ra
	nop
done constant

/* 0 - expm1(x / mu), through the GOT, gp saved and restored. */
function call_through_got
	daddiu $sp, $sp, -32
	sd $ra, 24($sp)
	sd $gp, 16($sp)
	gp_of call_through_got, $gp
	ld $25, %call16(expm1)($gp)
	jalr $25
	div.d $f12, $f12, $f13
	ld $ra, 24($sp)
	ld $gp, 16($sp)
	dmtc1 $0, $f2
	sub.d $f2, $f2, $f0
	daddiu $sp, $sp, 32
	jr $ra
	mov.d $f0, $f2
done call_through_got

/* exp(mu), the call in the jump's delay slot's wake. */
function tail_call
	gp_of tail_call, $3
	ld $25, %call16(exp)($3)
	jr $25
	mov.d $f12, $f13
done tail_call

	.section .rodata
	.align 3
half:	.double 0.5
