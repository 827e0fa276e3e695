/* SPDX-License-Identifier: MIT */
/*
 * Hand-written functions, double f(double x, double mu), that run every
 * instruction of the riscv64 lifter's table, each where a wrong meaning
 * changes the result or the flags at some point of test_prove.py's grid:
 * each comparison and branch, fflags read and written back around a
 * signaling comparison, each operand order, the frame, a call and a tail
 * call through the PLT.
 */
	.text

.macro function name
	.globl \name
	.type \name, %function
	.p2align 1
\name:
.endm

.macro done name
	.size \name, . - \name
.endm

/* x if the comparison of x with mu holds, else mu. */
.macro comparison name, op, branch
function \name
	\op a0, fa0, fa1
	\branch a0, 1f
	fmv.d fa0, fa1
1:	ret
done \name
.endm
	comparison less, flt.d, bnez
	comparison not_less_equal, fle.d, beqz
	comparison equal, feq.d, bnez

/* The quiet x < mu as GCC compiles it: the signaling comparison's flags
   taken back. */
function quiet_less
	frflags a1
	flt.d a0, fa0, fa1
	fsflags a1
	bnez a0, 1f
	fmv.d fa0, fa1
1:	ret
done quiet_less

function divide
	fdiv.d fa0, fa1, fa0
	ret
done divide

function multiply
	fmul.d fa0, fa1, fa0
	ret
done multiply

function add
	fadd.d fa0, fa1, fa0
	ret
done add

function subtract
	fsub.d fa0, fa1, fa0
	ret
done subtract

/* The bits through a general register, a sign flip, +0 added: -0 + +0 is
   +0. */
function bits
	fmv.x.d a0, fa0
	fmv.d.x fa2, a0
	fneg.d fa2, fa2
	fmv.d.x fa3, zero
	fadd.d fa0, fa2, fa3
	ret
done bits

/* fs0 is the caller's: saved, used, and restored. */
function frame
	addi sp, sp, -32
	sd ra, 24(sp)
	fsd fs0, 16(sp)
	fmv.d fs0, fa0
	fsd fs0, 8(sp)
	mv a2, sp
	nop
	fld fa3, 8(a2)
	fsub.d fa0, fa3, fa1
	fld fs0, 16(sp)
	ld ra, 24(sp)
	addi sp, sp, 32
	ret
done frame

function constant
1:	auipc a5, %pcrel_hi(half)
	fld fa5, %pcrel_lo(1b)(a5)
	fmul.d fa0, fa0, fa5
	j 2f
	fmv.d fa0, fa1
2:	ret
done constant

/* 1.0 as clang builds its bits (0x3ff << 52), added to x. */
function integer_constant
	li a0, 1023
	slli a0, a0, 52
	fmv.d.x fa5, a0
	fadd.d fa0, fa0, fa5
	ret
done integer_constant

function call_through_plt
	addi sp, sp, -16
	sd ra, 8(sp)
	fdiv.d fa0, fa0, fa1
	call expm1@plt
	ld ra, 8(sp)
	fneg.d fa0, fa0
	addi sp, sp, 16
	ret
done call_through_plt

function tail_call
	fdiv.d fa0, fa0, fa1
	tail exp@plt
done tail_call

/* The same calls as clang emits them, which the linker does not relax:
   auipc then jalr imm(ra) (a call) or jr imm(t1) (a tail call), to the
   PLT stub. */
	.option push
	.option norelax
function call_unrelaxed
	addi sp, sp, -16
	sd ra, 8(sp)
	fdiv.d fa0, fa0, fa1
	call expm1@plt
	ld ra, 8(sp)
	fneg.d fa0, fa0
	addi sp, sp, 16
	ret
done call_unrelaxed

function tail_unrelaxed
	fdiv.d fa0, fa0, fa1
	tail exp@plt
done tail_unrelaxed
	.option pop

	.section .rodata
	.p2align 3
half:	.double 0.5
	.section .note.GNU-stack, "", %progbits
