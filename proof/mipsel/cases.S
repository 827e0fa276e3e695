/* SPDX-License-Identifier: MIT */
/*
 * Hand-written o32 functions, double f(double x, double mu), that run
 * every instruction of the mipsel lifter's table, each where a wrong
 * meaning changes the result or the flags at some point of test_prove.py's
 * grid: every comparison and both FCC branches, each operand order, a
 * double's words through general registers, the frame, a constant through
 * a local GOT word, a call and a tail call through global GOT words, each
 * with its delay slot, and the delay slots' work on both sides of a
 * branch; the o32 argument area.
 */
	.abicalls
	.set noreorder
	.text

.macro function name
	.globl \name
	.type \name, @function
	.ent \name
\name:
	.cpload $25
.endm

.macro done name
	.end \name
	.size \name, . - \name
.endm

/* x if the comparison of x with mu holds (bc1t) or fails (bc1f), else mu. */
.macro comparison cond, branch
function \cond\()_\branch
	c.\cond\().d $f12, $f14
	\branch 1f
	nop
	mov.d $f12, $f14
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
	mov.d $f0, $f14
	c.\cond\().d $f12, $f14
	\branch 1f
	mov.d $f0, $f12
	b 1f
	add.d $f0, $f0, $f14
	mov.d $f0, $f12
1:	jr $ra
	nop
done slot_\branch
.endm
	slot_work bc1t, olt
	slot_work bc1f, ole

/* A comparison into another condition bit. */
function condition_bit
	c.olt.d $fcc3, $f12, $f14
	bc1t $fcc3, 1f
	nop
	mov.d $f12, $f14
1:	jr $ra
	mov.d $f0, $f12
done condition_bit

.macro arithmetic name, op
function \name
	\op $f0, $f14, $f12
	jr $ra
	nop
done \name
.endm
	arithmetic divide, div.d
	arithmetic multiply, mul.d
	arithmetic add, add.d
	arithmetic subtract, sub.d

/* x's sign flipped word by word. */
function bits
	mfc1 $8, $f12
	mfhc1 $9, $f12
	lui $10, 0x8000
	xor $9, $9, $10
	move $11, $8
	mtc1 $11, $f2
	mthc1 $9, $f2
	jr $ra
	mov.d $f0, $f2
done bits

/* s0 is the caller's: saved, used, restored. */
function frame
	addiu $sp, $sp, -24
	sw $16, 16($sp)
	sdc1 $f12, 8($sp)
	addiu $16, $sp, 8
	ldc1 $f4, 0($16)
	sub.d $f0, $f4, $f14
	lw $16, 16($sp)
	jr $ra
	addiu $sp, $sp, 24
done frame

/* The 16 bytes above sp at entry are the callee's (o32's argument area). */
function argument_area
	sdc1 $f14, 8($sp)
	sw $0, 0($sp)
	ldc1 $f2, 8($sp)
	jr $ra
	sub.d $f0, $f12, $f2
done argument_area

/* -x, its double stored and its words loaded, flipped and stored one by
   one, then loaded as a double: as GCC moves a double through the stack. */
function stack_words
	addiu $sp, $sp, -16
	sdc1 $f12, 0($sp)
	lw $8, 0($sp)
	lw $9, 4($sp)
	lui $10, 0x8000
	xor $9, $9, $10
	sw $8, 8($sp)
	sw $9, 12($sp)
	ldc1 $f0, 8($sp)
	jr $ra
	addiu $sp, $sp, 16
done stack_words

function constant
	lw $2, %got(half)($gp)
	ldc1 $f2, %lo(half)($2)
	mul.d $f0, $f12, $f2
	b 1f
	nop
	mov.d $f0, $f14
1:	jr $ra
	nop
done constant

/* expm1(x / mu), through the GOT; 0 - it, through addu of two numbers. */
function call_through_got
	addiu $sp, $sp, -32
	sw $ra, 28($sp)
	sw $gp, 16($sp)
	lw $25, %call16(expm1)($gp)
	jalr $25
	div.d $f12, $f12, $f14
	lw $ra, 28($sp)
	lui $8, 0
	addu $8, $8, $8
	mtc1 $8, $f2
	mthc1 $8, $f2
	sub.d $f2, $f2, $f0
	addiu $sp, $sp, 32
	jr $ra
	mov.d $f0, $f2
done call_through_got

function tail_call
	lw $25, %call16(exp)($gp)
	jr $25
	div.d $f12, $f12, $f14
done tail_call

	.rdata
	.p2align 3
half:	.double 0.5
	.section .note.GNU-stack, "", @progbits
