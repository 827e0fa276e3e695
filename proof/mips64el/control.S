/* SPDX-License-Identifier: MIT */
/*
 * A correct n64 (PIC) library, written by hand the way GCC compiles
 * cdf/exponential.cpp for mips64el: gp, which n64 gives the caller to
 * keep, saved and set from t9; libm called through its GOT word with the
 * division in the call's delay slot; the sign flipped by an integer xor
 * with -1 shifted left 63 times. P's frame: s0 at 8, gp at 16, ra at 24;
 * the stack-clash probe's doubleword below sp. Q's 1.0 is read through a
 * GOT page word loaded in the delay slot of the sign test's branch, so the
 * slot does real work on the taken side.
 *
 * Built with -DWRONG_<NAME>, it plants one fault (proof/mips64el/lift.py's
 * WRONG_LIBRARIES lists them, each with what the proof must say of it).
 */
	.abicalls
	.nan legacy
	.set noreorder
	.text

	.globl vmq_cdf_exponential_P
	.type vmq_cdf_exponential_P, @function
	.ent vmq_cdf_exponential_P
vmq_cdf_exponential_P:
#ifdef WRONG_CALLER_FRAME
	sd $31, 0($sp)			/* n64 gives the callee no argument area */
#endif
	dmtc1 $0, $f0
	sd $0, -8($sp)			/* the stack-clash probe */
	daddiu $sp, $sp, -32
	c.ule.d $f0, $f12		/* false only for an ordered x < 0 */
	sd $28, 16($sp)
	lui $28, %hi(%neg(%gp_rel(vmq_cdf_exponential_P)))
	daddu $28, $28, $25
#ifndef WRONG_LINK_IN_SLOT
	sd $31, 24($sp)
#endif
#ifdef WRONG_RETURN_SLOT
	sd $16, 24($sp)			/* over the saved return address */
#endif
	sd $16, 8($sp)
#ifdef WRONG_PARTIAL_OVERLAP
	sw $25, 12($sp)			/* the upper half of s0's slot */
#endif
#ifdef WRONG_UNALIGNED_STORE
	sd $0, 4($sp)			/* in the frame, but not on a doubleword */
#endif
#ifdef WRONG_CALLEE_SAVED_GENERAL
	move $17, $0			/* s1 is the caller's */
#endif
#ifdef WRONG_CALLEE_SAVED_FP
	mov.d $f24, $f12		/* $f24 is the caller's */
#endif
	bc1f $fcc0, 9f
	daddiu $28, $28, %lo(%neg(%gp_rel(vmq_cdf_exponential_P)))
	dmfc1 $2, $f12
	li $16, -1
	dsll $16, $16, 63
	xor $2, $2, $16
	dmtc1 $2, $f0
#ifdef WRONG_CALLER_SAVED_GENERAL
	move $3, $16			/* v1 kept across the call */
#endif
#ifdef WRONG_CALLER_SAVED_FP
	dmtc1 $16, $f2			/* -0.0 kept in $f2 across the call */
#endif
#ifdef WRONG_BELOW_SP
	sd $16, -8($sp)			/* below sp, where the callee's frame goes */
#endif
#ifdef WRONG_FCSR_WRITTEN
	ctc1 $0, $31			/* round to nearest, whatever the caller's mode */
#endif
	ld $25, %call16(expm1)($28)
#ifdef WRONG_LINK_IN_SLOT
	div.d $f12, $f0, $f13
	jalr $25
	sd $31, 24($sp)			/* ra is already the link here */
#else
	jalr $25
	div.d $f12, $f0, $f13
#endif
	ld $31, 24($sp)
	dmfc1 $2, $f0
#ifndef WRONG_GP_NOT_RESTORED
	ld $28, 16($sp)
#endif
#ifdef WRONG_FCC_ACROSS_CALL
	bc1f $fcc0, 1f			/* FCC0 is not this function's after the call */
	nop
	xor $2, $2, $16
1:	dmtc1 $2, $f0
#elif defined WRONG_CALLER_SAVED_GENERAL
	xor $16, $3, $2
	dmtc1 $16, $f0
#elif defined WRONG_CALLER_SAVED_FP
	dmfc1 $3, $f2
	xor $16, $3, $2
	dmtc1 $16, $f0
#elif defined WRONG_BELOW_SP
	ld $3, -8($sp)
	xor $16, $3, $2
	dmtc1 $16, $f0
#else
	xor $16, $16, $2
	dmtc1 $16, $f0
#endif
	ld $16, 8($sp)
	jr $31
	daddiu $sp, $sp, 32
9:
#ifndef WRONG_LINK_IN_SLOT
	ld $31, 24($sp)			/* x < 0: +0 */
#endif
	ld $28, 16($sp)
	ld $16, 8($sp)
	jr $31
	daddiu $sp, $sp, 32
	.end vmq_cdf_exponential_P
	.size vmq_cdf_exponential_P, . - vmq_cdf_exponential_P

	.globl vmq_cdf_exponential_Q
	.type vmq_cdf_exponential_Q, @function
	.ent vmq_cdf_exponential_Q
vmq_cdf_exponential_Q:
	dmtc1 $0, $f0
	daddiu $sp, $sp, -16
	c.ule.d $f0, $f12
	sd $28, 0($sp)
	lui $28, %hi(%neg(%gp_rel(vmq_cdf_exponential_Q)))
	daddu $28, $28, $25
	daddiu $28, $28, %lo(%neg(%gp_rel(vmq_cdf_exponential_Q)))
#ifdef WRONG_TAKEN_SLOT
	ld $2, %got_page(one)($28)
	ldc1 $f4, %got_ofst(one)($2)
	bc1f $fcc0, 9f
	mov.d $f4, $f13			/* runs on the taken side too */
#elif defined WRONG_WRITABLE_CONSTANT
	bc1f $fcc0, 9f
	ld $2, %got_page(one_data)($28)
#else
	bc1f $fcc0, 9f
	ld $2, %got_page(one)($28)	/* used on the taken side only */
#endif
	dmfc1 $3, $f12
	li $4, -1
	dsll $4, $4, 63
	xor $3, $3, $4
	dmtc1 $3, $f2
	ld $25, %call16(exp)($28)
	ld $28, 0($sp)
	daddiu $sp, $sp, 16
	jr $25				/* a tail call */
	div.d $f12, $f2, $f13
9:	ld $28, 0($sp)			/* x < 0: 1.0 */
	daddiu $sp, $sp, 16
	jr $31
#ifdef WRONG_WRITABLE_CONSTANT
	ldc1 $f0, %got_ofst(one_data)($2)
#elif defined WRONG_TAKEN_SLOT
	mov.d $f0, $f4
#else
	ldc1 $f0, %got_ofst(one)($2)
#endif
	.end vmq_cdf_exponential_Q
	.size vmq_cdf_exponential_Q, . - vmq_cdf_exponential_Q

	.rdata
	.p2align 3
one:	.double 1.0
#ifdef WRONG_WRITABLE_CONSTANT
	/* 1.0's address, which a dynamic relocation writes: the file holds
	   one thing there, the process another, and neither is 1.0. */
	.data
	.p2align 3
one_data:
	.dword one
#endif
	.section .note.GNU-stack, "", @progbits
