/* SPDX-License-Identifier: MIT */
/*
 * Hand-written functions, double f(double x, double mu), that run every
 * instruction of the ppc64el lifter's table, each where a wrong meaning
 * changes the result or the flags at some point of test_prove.py's grid:
 * each CR bit a branch tests, both comparisons, each operand order, the
 * frame, the TOC, a call through the PLT slot and a tail call.
 */
#include "abi.inc" /* ELFv2's, or that of the file that includes this one */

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

/* fcmpo signals on a quiet NaN, fcmpu does not. */
function signaling_compare
	xxlxor 0, 0, 0
	fcmpo 0, 1, 0
	blt 1f
	fmr 1, 2
1:	blr
done signaling_compare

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

/* -(mu / x) in VSX's scalar forms, on the registers that overlay f0-f2. */
function vsx
	xsdivdp 0, 2, 1
	xsnegdp 1, 0
	blr
done vsx

/* x * 0.1f: the single constant widened exactly to double. */
function single
	addis 9, 2, tenth@toc@ha
	lfs 0, tenth@toc@l(9)
	fmul 1, 1, 0
	blr
done single

function frame
	mflr 0
	std 0, 16(1)
	stdu 1, -48(1)
	stfd 1, 32(1)
	mr 9, 1
	nop
	ori 2, 2, 0
	lfd 3, 32(9)
	fneg 3, 3
	fsub 1, 3, 2
	addi 1, 1, 48
	ld 0, 16(1)
	mtlr 0
	blr
done frame

function constant
	addis 9, 2, half@toc@ha
	lfd 0, half@toc@l(9)
	fmul 1, 1, 0
	b 1f
	fmr 1, 2
1:	blr
done constant

function call_through_plt
	mflr 0
	std 0, 16(1)
	stdu 1, -CALL_FRAME(1)
	std 2, TOC_SAVE(1)
	fdiv 1, 1, 2
	libm_call expm1
	libm_bctrl expm1
	ld 2, TOC_SAVE(1)
	addi 1, 1, CALL_FRAME
	ld 0, 16(1)
	fneg 1, 1
	mtlr 0
	blr
done call_through_plt

#if TOC_SAVE == 24
/* clang's call: bl to the linker's call stub, which saves r2 in the TOC
   save slot and jumps through the PLT slot; the nop after the bl the
   linker turns into r2's reload from the slot. ELFv2's only: ppc64's
   (ELFv1) stubs also load the callee's TOC, which no lifter reads. */
function call_through_stub
	mflr 0
	std 0, 16(1)
	stdu 1, -CALL_FRAME(1)
	fdiv 1, 1, 2
	bl expm1
	nop
	addi 1, 1, CALL_FRAME
	ld 0, 16(1)
	fneg 1, 1
	mtlr 0
	blr
done call_through_stub
#endif

function tail_call
	fdiv 1, 1, 2
	libm_call exp
	bctr
done tail_call

	.section .rodata
	.p2align 3
half:	.double 0.5
tenth:	.float 0.1
	.section .note.GNU-stack, "", @progbits
