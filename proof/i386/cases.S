/* SPDX-License-Identifier: MIT */
/*
 * Hand-written functions, double f(double x, double mu), that run every
 * instruction of the i386 lifter's table, each where a wrong meaning
 * changes the result or the flags at some point of test_prove.py's grid:
 * every jump after a comparison, both comparisons, each operand order,
 * the frame, the x87 stack, constants through a PC thunk and a call
 * through the GOT, and one through the PLT.
 */
	.text

.macro function name
	.globl \name
	.type \name, @function
\name:
	endbr32
.endm

.macro done name
	.size \name, . - \name
.endm

/* xmm0 = x, xmm1 = mu. */
.macro arguments
	movsd 4(%esp), %xmm0
	movsd 12(%esp), %xmm1
.endm

/* st(0) = REG, through the stack. */
.macro result reg
	sub $12, %esp
	movsd \reg, (%esp)
	fldl (%esp)
	add $12, %esp
.endm

/* x if the jump is taken after ucomisd x, mu, else mu. */
.macro branch cond
function jump_\cond
	arguments
	ucomisd %xmm1, %xmm0
	j\cond 1f
	movapd %xmm1, %xmm0
1:	result %xmm0
	ret
done jump_\cond
.endm
	branch a
	branch ae
	branch b
	branch be
	branch e
	branch ne
	branch p
	branch np

/* comisd signals on a quiet NaN, ucomisd does not; fldz and fld1. */
function signaling_compare
	arguments
	pxor %xmm2, %xmm2
	comisd %xmm2, %xmm0
	ja 1f
	fldz
	ret
1:	fld1
	ret
done signaling_compare

.macro arithmetic name, op
function \name
	arguments
	\op %xmm0, %xmm1
	result %xmm1
	ret
done \name
.endm
	arithmetic divide, divsd
	arithmetic multiply, mulsd
	arithmetic add, addsd
	arithmetic subtract, subsd

/* |x| with its sign flipped, through constants found by a PC thunk. */
function bits
	call thunk_cx
1:	movsd 4(%esp), %xmm0
	andpd magnitude - 1b(%ecx), %xmm0
	xorpd sign - 1b(%ecx), %xmm0
	movq half - 1b(%ecx), %xmm2
	mulsd %xmm2, %xmm0
	result %xmm0
	ret
done bits

function frame
	push %ebx
	push %esi
	sub $24, %esp
	movsd 36(%esp), %xmm0
	movaps %xmm0, 4(%esp)
	movapd 4(%esp), %xmm2
	nop
	xchg %ax, %ax
	movq %xmm2, %xmm3
	subsd 44(%esp), %xmm3
	movsd %xmm3, 12(%esp)
	fldl 12(%esp)
	add $24, %esp
	pop %esi
	pop %ebx
	ret
done frame

/* x loaded as it came: fldl quiets a signaling NaN, and raises invalid. */
function load_x
	fldl 4(%esp)
	ret
done load_x

/* x - mu through a frame realigned to 16 bytes, as 32-bit Windows code
   keeps one: %esp is 12 modulo 16 at entry here, so that and $-16 takes
   8 bytes more off it after the push, and x is 16 above the new %esp. */
function realigned
	push %ebp
	mov %esp, %ebp
	and $-16, %esp
	movsd 16(%esp), %xmm0
	subsd 24(%esp), %xmm0
	sub $16, %esp
	movsd %xmm0, (%esp)
	fldl (%esp)
	leave
	ret
done realigned

/* 0 - expm1((x / mu)), through the GOT: libm's st(0) stored to a double. */
function call_through_got
	push %ebx
	call thunk_bx
	add $_GLOBAL_OFFSET_TABLE_, %ebx
	sub $24, %esp
	movsd 32(%esp), %xmm0
	divsd 40(%esp), %xmm0
	movsd %xmm0, (%esp)
	call *expm1@GOT(%ebx)
	fstpl 8(%esp)
	movsd 8(%esp), %xmm0
	pxor %xmm1, %xmm1
	subsd %xmm0, %xmm1
	movsd %xmm1, 8(%esp)
	fldl 8(%esp)
	add $24, %esp
	pop %ebx
	ret
done call_through_got

/* The same through expm1's PLT entry, with clang's PC base (a call of the
   next instruction and a pop), and fwait after each x87 store. */
function call_through_plt
	push %ebx
	call 1f
1:	pop %ebx
	add $_GLOBAL_OFFSET_TABLE_ + (. - 1b), %ebx
	sub $24, %esp
	movsd 32(%esp), %xmm0
	divsd 40(%esp), %xmm0
	movsd %xmm0, (%esp)
	call expm1@PLT
	fstpl 8(%esp)
	fwait
	movsd 8(%esp), %xmm0
	pxor %xmm1, %xmm1
	subsd %xmm0, %xmm1
	movsd %xmm1, 8(%esp)
	fldl 8(%esp)
	fwait
	add $24, %esp
	pop %ebx
	ret
done call_through_plt

	.type thunk_bx, @function
thunk_bx:
	mov (%esp), %ebx
	ret
	.size thunk_bx, . - thunk_bx
	.type thunk_cx, @function
thunk_cx:
	mov (%esp), %ecx
	ret
	.size thunk_cx, . - thunk_cx

	.section .rodata
	.balign 16
magnitude:	.quad 0x7fffffffffffffff, 0x7fffffffffffffff
sign:	.quad 0x8000000000000000, 0x8000000000000000
half:	.double 0.5
	.section .note.GNU-stack, "", @progbits
