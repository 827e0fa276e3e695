/* SPDX-License-Identifier: MIT */
/*
 * Hand-written functions, double f(double x, double mu), that run every
 * instruction of the powerpc lifter's table, each where a wrong meaning
 * changes the result or the flags at some point of test_prove.py's grid:
 * each CR bit a branch tests, both comparisons, each operand order, the
 * frame (words and doublewords), the PIC code's .got2 through bcl, a call
 * through the .plt word and a tail call, as SysV's -fPIC -fno-plt code
 * has them.
 */
	.text

.macro function name
	.globl \name
	.type \name, @function
	.p2align 4
\name:
.endm

.macro done name
	.size \name, . - \name
.endm

/* r30 = .got2 + 0x8000, as GCC's -fPIC code sets it: from bcl's LR. */
.macro got2 label
	bcl 20, 31, \label
\label:	mflr 30
	addis 30, 30, (.got2_base + 0x8000 - \label)@ha
	addi 30, 30, (.got2_base + 0x8000 - \label)@l
.endm

/* x if the branch is taken after fcmpu x, mu, else mu. */
.macro branch cond
function branch_\cond
	fcmpu 7, 1, 2
	\cond 7, 1f
	fmr 1, 2
1:	blr
done branch_\cond
.endm
	branch blt
	branch bgt
	branch beq
	branch bge
	branch ble
	branch bne
	branch bso
	branch bns

/* x if the CR operation of x < mu and x = mu gives 1, else mu. */
.macro crlogic op
function cr_\op
	fcmpu 0, 1, 2
	\op 4*cr1+eq, lt, eq
	beq 1, 1f
	fmr 1, 2
1:	blr
done cr_\op
.endm
	crlogic cror
	crlogic crnor
	crlogic crand
	crlogic crandc
	crlogic crorc

function cr_crnot
	fcmpu 0, 1, 2
	crnot 4*cr1+eq, un
	beq 1, 1f
	fmr 1, 2
1:	blr
done cr_crnot

function divide
	fdiv 1, 2, 1
	blr
done divide

function multiply
	fmul 1, 2, 1
	blr
done multiply

function add
	fadd 1, 2, 1
	blr
done add

function subtract
	fsub 1, 2, 1
	blr
done subtract

/* The frame: LR in the caller's LR save word, r31 kept in the frame, x
 * through a doubleword of it, sp through another register. */
function frame
	stwu 1, -32(1)
	mflr 0
	stw 0, 36(1)
	stw 31, 28(1)
	stfd 1, 16(1)
	mr 9, 1
	nop
	ori 9, 9, 0
	lfd 3, 16(9)
	fneg 3, 3
	fsub 1, 3, 2
	lwz 31, 28(1)
	lwz 0, 36(1)
	addi 1, 1, 32
	mtlr 0
	blr
done frame

/* 0.5 * x, 0.5 read through its .got2 word; fcmpo signals on a quiet NaN
 * where fcmpu does not: x if x < 0.5 (signaling), else that product. */
function constant
	stwu 1, -16(1)
	mflr 0
	stw 30, 8(1)
	stw 0, 20(1)
	got2 .Lconstant_pc
	lwz 9, .Lhalf_word - (.got2_base + 0x8000)(30)
	lfd 0, 0(9)
	fcmpo 0, 1, 0
	blt 1f
	fmul 1, 1, 0
	b 2f
	fmr 1, 2
1:	fmr 1, 1
2:	lwz 0, 20(1)
	lwz 30, 8(1)
	addi 1, 1, 16
	mtlr 0
	blr
done constant

/* -expm1(x / mu), through expm1's .plt word (JMP_SLOT, bound at load),
 * which r11 reaches from r30 by GCC's -fno-plt relocations. */
function call_through_plt
	stwu 1, -16(1)
	mflr 0
	stw 30, 8(1)
	stw 0, 20(1)
	got2 .Lcall_pc
	fdiv 1, 1, 2
	addis 11, 30, 0
	.reloc . - 2, R_PPC_PLT16_HA, expm1 + 0x8000
	lwz 11, 0(11)
	.reloc . - 2, R_PPC_PLT16_LO, expm1 + 0x8000
	mtctr 11
	.reloc . - 4, R_PPC_PLTSEQ, expm1 + 0x8000
	.reloc ., R_PPC_PLTCALL, expm1 + 0x8000
	bctrl
	lwz 0, 20(1)
	lwz 30, 8(1)
	addi 1, 1, 16
	fneg 1, 1
	mtlr 0
	blr
done call_through_plt

/* exp(x / mu) as a tail call; r30 is kept, r11 is the caller's to lose. */
function tail_call
	stwu 1, -16(1)
	mflr 0
	stw 30, 8(1)
	got2 .Ltail_pc
	addis 11, 30, 0
	.reloc . - 2, R_PPC_PLT16_HA, exp + 0x8000
	lwz 11, 0(11)
	.reloc . - 2, R_PPC_PLT16_LO, exp + 0x8000
	lwz 30, 8(1)
	mtlr 0
	addi 1, 1, 16
	fdiv 1, 1, 2
	mtctr 11
	bctr
done tail_call

	/* .got2: the constant's address, which R_PPC_RELATIVE writes at
	 * load, in PT_GNU_RELRO as the linker lays .got2 out. */
	.section .got2, "aw"
	.p2align 2
.got2_base:
.Lhalf_word:	.long half

	.section .rodata
	.p2align 3
half:	.double 0.5
	.section .note.GNU-stack, "", @progbits
