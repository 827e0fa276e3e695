/* SPDX-License-Identifier: MIT */
/*
 * A correct powerpc (32-bit SysV) library, written by hand the way GCC
 * compiles cdf/exponential.cpp with -fPIC -fno-plt: a 32-byte frame with
 * r30 kept in it and LR in the caller's LR save word, r30 pointed at .got2
 * through bcl, the constants reached through .got2 words (R_PPC_RELATIVE),
 * the sign test as a quiet fcmpu, and the call of expm1 or exp through its
 * .plt word (JMP_SLOT, bound at load with -z now). Built with
 * -DWRONG_<NAME>, each #ifdef block plants one fault: the proof must refuse
 * or refute every one (lift.py's WRONG_LIBRARIES).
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

#ifdef WRONG_MISALIGNED_CALL
#define FRAME 48 - 8 /* sp 8 bytes off 16-byte alignment at the call */
#else
#define FRAME 32
#endif
#define TOC(label) label - (.got2_base + 0x8000)

/* The prologue: the frame, LR in the caller's LR save word, r30 kept and
 * pointed at .got2 + 0x8000. */
.macro prologue label
	stwu 1, -(FRAME)(1)
	mflr 0
	bcl 20, 31, \label
\label:	stw 30, FRAME - 8(1)
#ifdef WRONG_OWN_LR_SAVE
	stw 0, 4(1)		/* its own LR save word: the callee's to write */
#elif defined(WRONG_CALLER_GPR)
	mr 9, 0			/* LR kept in r9, which a call does not keep */
#else
	stw 0, FRAME + 4(1)
#endif
	mflr 30
	addis 30, 30, (.got2_base + 0x8000 - \label)@ha
	addi 30, 30, (.got2_base + 0x8000 - \label)@l
.endm

/* CTR = FN from its .plt word, and the call. */
.macro libm_call fn
	addis 11, 30, 0
	.reloc . - 2, R_PPC_PLT16_HA, \fn + 0x8000
	lwz 11, 0(11)
	.reloc . - 2, R_PPC_PLT16_LO, \fn + 0x8000
	mtctr 11
	.reloc . - 4, R_PPC_PLTSEQ, \fn + 0x8000
	.reloc ., R_PPC_PLTCALL, \fn + 0x8000
	bctrl
.endm

/* The epilogue's LR and r30 back, and the frame given up. */
.macro epilogue
#ifdef WRONG_OWN_LR_SAVE
	lwz 0, 4(1)
#elif defined(WRONG_CALLER_GPR)
	mr 0, 9
#else
	lwz 0, FRAME + 4(1)
#endif
	lwz 30, FRAME - 8(1)
	addi 1, 1, FRAME
	mtlr 0
.endm

function vmq_cdf_exponential_P
	prologue .Lp_pc
	lwz 9, TOC(.Lzero_word)(30)
	lfd 0, 0(9)
#ifdef WRONG_KEPT_CR
	fcmpu 2, 1, 0		/* cr2 is the caller's (SysV keeps cr2-cr4) */
	blt 2, .Lp_negative
#else
	fcmpu 0, 1, 0
#ifndef WRONG_CR_ACROSS_CALL
	blt 0, .Lp_negative
#endif
#endif
	fneg 1, 1
#ifdef WRONG_KEPT_GPR
	mr 31, 30
#endif
#ifdef WRONG_KEPT_FPR
	fmr 14, 2
#endif
#ifdef WRONG_THREAD_POINTER
	mr 2, 30
#endif
#ifdef WRONG_CALLER_FRAME
	stw 30, FRAME(1)	/* over the caller's back chain */
#endif
#ifdef WRONG_PARTIAL_OVERLAP
	stfd 1, FRAME - 12(1)	/* four bytes of r30's word replaced */
#endif
	fdiv 1, 1, 2
	libm_call expm1
#ifdef WRONG_CR_ACROSS_CALL
	blt 0, .Lp_negative
#endif
#ifdef WRONG_LR_SLOT
	stw 30, FRAME + 4(1)	/* over the saved return address */
#endif
#ifdef WRONG_CALLER_FPR
	fsub 1, 0, 1		/* +0 - expm1(t): f0 is not kept by the call */
#elif defined(WRONG_SIGN_LOST)
				/* expm1(t) returned as it came */
#else
	fneg 1, 1
#endif
	epilogue
	blr
.Lp_negative:
	fmr 1, 0
	epilogue
	blr
done vmq_cdf_exponential_P

function vmq_cdf_exponential_Q
	prologue .Lq_pc
	lwz 9, TOC(.Lzero_word)(30)
	lfd 0, 0(9)
	fcmpu 0, 1, 0
	blt 0, .Lq_negative
	fneg 1, 1
	fdiv 1, 1, 2
	libm_call exp
	epilogue
	blr
.Lq_negative:
#ifdef WRONG_FPSCR
	mtfsfi 7, 1		/* the rounding mode set to toward zero */
#endif
	lwz 9, TOC(.Lone_word)(30)
	lfd 1, 0(9)
	epilogue
	blr
done vmq_cdf_exponential_Q

	/* .got2: the constants' addresses, written at load by R_PPC_RELATIVE,
	 * in PT_GNU_RELRO as the linker lays .got2 out. */
	.section .got2, "aw"
	.p2align 2
.got2_base:
.Lzero_word:	.long .Lzero
.Lone_word:	.long .Lone

#ifdef WRONG_WRITABLE_CONSTANT
	.data			/* a doubleword any code may write */
	.globl vmq_one
#else
	.section .rodata.cst8, "aM", @progbits, 8
#endif
	.p2align 3
.Lone:
vmq_one:
	.quad 0x3ff0000000000000
	.section .rodata.cst8, "aM", @progbits, 8
	.p2align 3
.Lzero:	.quad 0

	.section .note.GNU-stack, "", @progbits
