/* SPDX-License-Identifier: MIT */
/*
 * A correct o32 (FPXX, PIC) library, written by hand the way GCC compiles
 * cdf/exponential.cpp for mipsel: gp set from t9, libm called through its
 * GOT word with the division in the call's delay slot, a double's words
 * moved through general registers and the sign flipped by an integer xor
 * of the upper word. Q's 1.0 is read through a local GOT word loaded in
 * the delay slot of the sign test's branch, so the slot does real work on
 * the taken side. P's frame: the callee's 16-byte argument area, gp's
 * cprestore slot at 16, a slot for $f20 at 24 (used only where a fault
 * needs it), s0 at 32 and ra at 36.
 *
 * Built with -DWRONG_<NAME>, it plants one fault (proof/mipsel/lift.py's
 * WRONG_LIBRARIES lists them, each with what the proof must say of it).
 */
	.abicalls
	.module fp=xx
	.nan legacy
	.set noreorder
	.text

	.globl vmq_cdf_exponential_P
	.type vmq_cdf_exponential_P, @function
	.ent vmq_cdf_exponential_P
vmq_cdf_exponential_P:
	.cpload $25
	mtc1 $0, $f0
	mthc1 $0, $f0
	c.ule.d $f0, $f12		/* false only for an ordered x < 0 */
	bc1f 9f
	lw $25, %call16(expm1)($28)
	addiu $sp, $sp, -40
#ifndef WRONG_LINK_IN_SLOT
	sw $31, 36($sp)
#endif
#ifdef WRONG_RETURN_SLOT
	sw $16, 36($sp)			/* over the saved return address */
#endif
	sw $16, 32($sp)
	sw $28, 16($sp)			/* the cprestore slot */
#ifdef WRONG_PARTIAL_OVERLAP
	sdc1 $f20, 24($sp)
	sw $0, 28($sp)			/* the upper word of $f20's slot */
#endif
#ifdef WRONG_CALLEE_SAVED_GENERAL
	move $17, $0			/* s1 is the caller's */
#endif
#ifdef WRONG_CALLEE_SAVED_FP
	mov.d $f20, $f12		/* $f20 is the caller's */
#endif
	mfc1 $2, $f12
	mfhc1 $3, $f12
	lui $16, 0x8000
	xor $3, $3, $16
	mtc1 $2, $f0
	mthc1 $3, $f0
#ifdef WRONG_CALLER_SAVED_GENERAL
	move $3, $16			/* v1 kept across the call */
#endif
#ifdef WRONG_CALLER_SAVED_FP
	mtc1 $0, $f2
	mthc1 $16, $f2			/* -0.0 kept in $f2 across the call */
#endif
#ifdef WRONG_FCSR_WRITTEN
	ctc1 $0, $31			/* round to nearest, whatever the caller's mode */
#endif
#ifdef WRONG_LINK_IN_SLOT
	div.d $f12, $f0, $f14
	jalr $25
	sw $31, 36($sp)			/* ra is already the link here */
#else
	jalr $25
	div.d $f12, $f0, $f14
#endif
#ifdef WRONG_FCC_ACROSS_CALL
	mfc1 $4, $f0
	mfhc1 $5, $f0
	bc1f 1f				/* FCC0 is not this function's after the call */
	nop
	xor $5, $5, $16
1:	mtc1 $4, $f0
	mthc1 $5, $f0
#elif defined WRONG_CALLER_SAVED_GENERAL
	mfc1 $4, $f0
	mfhc1 $5, $f0
	xor $5, $5, $3
	mtc1 $4, $f0
	mthc1 $5, $f0
#elif defined WRONG_CALLER_SAVED_FP
	mfc1 $4, $f0
	mfhc1 $5, $f0
	mfhc1 $6, $f2
	xor $5, $5, $6
	mtc1 $4, $f0
	mthc1 $5, $f0
#elif defined WRONG_GP_AFTER_CALL
	lw $6, %got(sign)($28)		/* gp is libm's after the call */
	lw $6, %lo(sign)($6)
	mfc1 $4, $f0
	mfhc1 $5, $f0
	xor $5, $5, $6
	mtc1 $4, $f0
	mthc1 $5, $f0
#else
	mfc1 $4, $f0
	mfhc1 $5, $f0
	xor $5, $5, $16
	mtc1 $4, $f0
	mthc1 $5, $f0
#endif
#ifdef WRONG_PARTIAL_OVERLAP
	ldc1 $f20, 24($sp)
#endif
	lw $16, 32($sp)
	lw $31, 36($sp)
	jr $31
	addiu $sp, $sp, 40
9:	jr $31				/* x < 0: +0 */
	nop
	.end vmq_cdf_exponential_P
	.size vmq_cdf_exponential_P, . - vmq_cdf_exponential_P

	.globl vmq_cdf_exponential_Q
	.type vmq_cdf_exponential_Q, @function
	.ent vmq_cdf_exponential_Q
vmq_cdf_exponential_Q:
	.cpload $25
#ifdef WRONG_CALLER_FRAME
	sw $31, 16($sp)			/* past the 16 bytes the caller gives */
#endif
#ifdef WRONG_UNALIGNED_STORE
	sw $31, 2($sp)			/* the argument area's, but not on a word */
#endif
	mtc1 $0, $f0
	mthc1 $0, $f0
	c.ule.d $f0, $f12
#ifdef WRONG_TAKEN_SLOT
	lw $2, %got(one)($28)
	ldc1 $f4, %lo(one)($2)
	bc1f 9f
	mov.d $f4, $f14			/* runs on the taken side too */
#elif defined WRONG_WRITABLE_CONSTANT
	bc1f 9f
	lw $2, %got(one_data)($28)
#else
	bc1f 9f
	lw $2, %got(one)($28)		/* used on the taken side only */
#endif
	mfc1 $6, $f12
	mfhc1 $7, $f12
	lui $8, 0x8000
	xor $7, $7, $8
	mtc1 $6, $f2
	mthc1 $7, $f2
	lw $25, %call16(exp)($28)
	jr $25				/* a tail call */
	div.d $f12, $f2, $f14
9:	jr $31				/* x < 0: 1.0 */
#ifdef WRONG_WRITABLE_CONSTANT
	ldc1 $f0, %lo(one_data)($2)
#elif defined WRONG_TAKEN_SLOT
	mov.d $f0, $f4
#else
	ldc1 $f0, %lo(one)($2)
#endif
	.end vmq_cdf_exponential_Q
	.size vmq_cdf_exponential_Q, . - vmq_cdf_exponential_Q

	.rdata
	.p2align 3
one:	.double 1.0
sign:	.word 0x80000000
#ifdef WRONG_WRITABLE_CONSTANT
	/* 1.0's address, which a dynamic relocation writes: the file holds
	   one thing there, the process another, and neither is 1.0. */
	.data
	.p2align 3
one_data:
	.word one
	.word 0
#endif
	.section .note.GNU-stack, "", @progbits
