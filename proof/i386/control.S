/* SPDX-License-Identifier: MIT */
/* A correct library written by hand (System V i386, SSE2 arithmetic), for
   the proof's tests: test_prove.py proves it, and builds it again with
   -DWRONG_<NAME> for each entry of WRONG_LIBRARIES in lift.py, whose
   #ifdef block below plants one fault a caller would see, and which the
   proof must refuse or refute. x and mu are the caller's words at 4 and
   12 above the return address; the result leaves in st(0), stored to a
   double first where it is libm's (its excess precision dropped). P
   finds the GOT with a PC thunk and calls expm1 through its slot, as GCC
   does; Q with clang's call of the next instruction and a pop, and calls
   exp through its PLT entry. */
#ifdef WRONG_MISALIGNED_CALL
#define FRAME 28 /* with %ebx's word: 32, and %esp 12 + 32 off 16 at the call */
#else
#define FRAME 24 /* with %ebx's word and the return address: 32 */
#endif
#define X (FRAME + 8)
#define MU (FRAME + 16)
        .text
        .globl vmq_cdf_exponential_P
        .type vmq_cdf_exponential_P, @function
vmq_cdf_exponential_P:
        push %ebx
        sub $FRAME, %esp
#ifdef WRONG_PARTIAL_OVERLAP
        /* A double stored over half of %ebx's saved word: the pop gives the
           caller back a changed %ebx. */
        movsd X(%esp), %xmm1
        movsd %xmm1, FRAME - 6(%esp)
#endif
        call pc_ebx
        add $_GLOBAL_OFFSET_TABLE_, %ebx
        movsd X(%esp), %xmm0
        pxor %xmm2, %xmm2
        ucomisd %xmm0, %xmm2
#ifdef WRONG_FLAGS_ACROSS_CALL
        /* The sign test's flags kept across the call, which may change
           them: xorpd, movsd and fstpl leave the flags alone; expm1 does not. */
        xorpd sign@GOTOFF(%ebx), %xmm0
        divsd MU(%esp), %xmm0
        movsd %xmm0, (%esp)
        call *expm1@GOT(%ebx)
        fstpl (%esp)
        ja 1f
        movsd (%esp), %xmm0
        xorpd sign@GOTOFF(%ebx), %xmm0
#else
        ja 1f
        xorpd sign@GOTOFF(%ebx), %xmm0
        divsd MU(%esp), %xmm0
        movsd %xmm0, (%esp)
#endif
#ifdef WRONG_FLAGS_ACROSS_CALL
#elif defined(WRONG_CALLER_SAVED_AFTER_CALL)
        /* The GOT's address kept in %ecx across the call, which may change it. */
        call pc_ecx
        add $_GLOBAL_OFFSET_TABLE_, %ecx
        call *expm1@GOT(%ebx)
        fstpl (%esp)
        movsd (%esp), %xmm0
        xorpd sign@GOTOFF(%ecx), %xmm0
#else
        call *expm1@GOT(%ebx)
        fstpl (%esp)
        movsd (%esp), %xmm0
        xorpd sign@GOTOFF(%ebx), %xmm0
#endif
        movsd %xmm0, (%esp)
        fldl (%esp)
        add $FRAME, %esp
        pop %ebx
        ret
1:
#ifdef WRONG_SIGN_LOST
        fld1  /* 1 for x < 0, where P is +0 */
#else
        fldz
#endif
        add $FRAME, %esp
        pop %ebx
#ifdef WRONG_STACK_OFF_AT_EXIT
        /* A word left on the stack: the return goes where %esi points. */
        push %esi
#endif
        ret
        .size vmq_cdf_exponential_P, . - vmq_cdf_exponential_P

        .globl vmq_cdf_exponential_Q
        .type vmq_cdf_exponential_Q, @function
vmq_cdf_exponential_Q:
#ifdef WRONG_RETURN_ADDRESS_STORE
        /* x copied over the return address. */
        movsd 4(%esp), %xmm0
        movsd %xmm0, (%esp)
#endif
#ifndef WRONG_CALLEE_SAVED_CHANGED
#define RESTORE_EBX pop %ebx
        push %ebx
#else
        /* %ebx, which the caller keeps, used for the GOT's address unsaved. */
#define RESTORE_EBX add $4, %esp
        sub $4, %esp
#endif
        sub $FRAME, %esp
        /* The GOT's address as clang finds it: a call of the next
           instruction, whose address the pop takes. */
        call 2f
2:      pop %ebx
        add $_GLOBAL_OFFSET_TABLE_ + (. - 2b), %ebx
        movsd X(%esp), %xmm0
        pxor %xmm2, %xmm2
        ucomisd %xmm0, %xmm2
#ifdef WRONG_FLAGS_CLOBBERED
        /* Integer arithmetic between the comparison and the jump sets the
           flags the jump tests. */
        sub $4, %esp
        add $4, %esp
#endif
        ja 1f
#ifdef WRONG_WRITABLE_CONSTANT
        /* The sign mask read where a relocation writes the mask's address. */
        xorpd address_of_sign@GOTOFF(%ebx), %xmm0
#else
        xorpd sign@GOTOFF(%ebx), %xmm0
#endif
        divsd MU(%esp), %xmm0
        movsd %xmm0, (%esp)
#ifdef WRONG_PLT_WITHOUT_GOT
        /* exp's PLT entry called with %ebx a word off the GOT's address:
           its jump goes through another slot than exp's. */
        sub $4, %ebx
#endif
        call exp@PLT
        fstpl (%esp)
        fldl (%esp)
        fwait
        add $FRAME, %esp
        RESTORE_EBX
        ret
1:      fld1
        add $FRAME, %esp
        RESTORE_EBX
        ret
        .size vmq_cdf_exponential_Q, . - vmq_cdf_exponential_Q

        /* The PC thunk: %ebx = the address of the instruction after its call. */
        .type pc_ebx, @function
pc_ebx: mov (%esp), %ebx
        ret
        .size pc_ebx, . - pc_ebx
#ifdef WRONG_CALLER_SAVED_AFTER_CALL
        .type pc_ecx, @function
pc_ecx: mov (%esp), %ecx
        ret
        .size pc_ecx, . - pc_ecx
#endif

        .section .rodata
        .balign 16
sign:   .quad 0x8000000000000000, 0x8000000000000000
        .section .data.rel.ro, "aw"
        .balign 16
address_of_sign:
        .long sign, 0, 0, 0
        .section .note.GNU-stack, "", @progbits
