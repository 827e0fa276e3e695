/* SPDX-License-Identifier: MIT */
/* A correct library written by hand (System V AMD64), for the proof's
   tests: test_prove.py proves it, and builds it again with -DWRONG_<NAME>
   for each entry of WRONG_LIBRARIES in lift.py, whose #ifdef block below
   plants one fault a caller would see, and which the proof must refuse
   or refute. */
        .text
        .globl vmq_cdf_exponential_P
        .type vmq_cdf_exponential_P, @function
vmq_cdf_exponential_P:
        pxor %xmm2, %xmm2
        ucomisd %xmm0, %xmm2
#ifdef WRONG_FLAGS_ACROSS_CALL
        /* The sign test's flags kept across the call, which may change
           them: lea and xorpd leave the flags alone; expm1 does not. */
        lea -8(%rsp), %rsp
        xorpd sign(%rip), %xmm0
        divsd %xmm1, %xmm0
        call *expm1@GOTPCREL(%rip)
        lea 8(%rsp), %rsp
        ja 1f
        xorpd sign(%rip), %xmm0
        ret
#else
        ja 1f
#ifdef WRONG_PARTIAL_OVERLAP
        /* %rbx saved, then a double stored over half of its slot: the pop
           gives the caller back a changed %rbx. */
        push %rbx
        sub $16, %rsp
        movsd %xmm1, 12(%rsp)
#elif defined(WRONG_MISALIGNED_CALL)
        /* expm1 is entered with %rsp 8 bytes off the 16 the ABI wants. */
        sub $16, %rsp
#else
        sub $8, %rsp
#endif
        xorpd sign(%rip), %xmm0
        divsd %xmm1, %xmm0
#ifdef WRONG_CALLER_SAVED_AFTER_CALL
        /* The sign mask kept in %xmm3 across the call, which may change it. */
        movapd sign(%rip), %xmm3
        call *expm1@GOTPCREL(%rip)
        xorpd %xmm3, %xmm0
#elif defined(WRONG_RED_ZONE_ACROSS_CALL)
        /* The sign mask kept in the red zone across the call, whose return
           address (and callee) write there. */
        movsd sign(%rip), %xmm3
        movsd %xmm3, -8(%rsp)
        call *expm1@GOTPCREL(%rip)
        movsd -8(%rsp), %xmm3
        xorpd %xmm3, %xmm0
#else
        call *expm1@GOTPCREL(%rip)
#ifndef WRONG_SIGN_LOST
        xorpd sign(%rip), %xmm0
#else
        /* expm1(-x/mu) returned as it is: P's sign lost. */
#endif
#endif
#ifdef WRONG_PARTIAL_OVERLAP
        add $16, %rsp
        pop %rbx
#elif defined(WRONG_MISALIGNED_CALL)
        add $16, %rsp
#else
        add $8, %rsp
#endif
        ret
#endif
1:      pxor %xmm0, %xmm0
#ifdef WRONG_STACK_OFF_AT_EXIT
        /* A word left on the stack: the return goes where %rsi points. */
        push %rsi
#endif
        ret
        .size vmq_cdf_exponential_P, . - vmq_cdf_exponential_P

        .globl vmq_cdf_exponential_Q
        .type vmq_cdf_exponential_Q, @function
vmq_cdf_exponential_Q:
#ifdef WRONG_RETURN_ADDRESS_STORE
        /* x stored over the return address. */
        movsd %xmm0, (%rsp)
#endif
#ifdef WRONG_CALLEE_SAVED_CHANGED
        /* %rbx, which the caller keeps, used as scratch. */
        mov %rdi, %rbx
#endif
        pxor %xmm2, %xmm2
        ucomisd %xmm0, %xmm2
#ifdef WRONG_FLAGS_CLOBBERED
        /* Integer arithmetic between the comparison and the jump sets the
           flags the jump tests. */
        sub $8, %rsp
        add $8, %rsp
#endif
        ja 1f
#ifdef WRONG_WRITABLE_CONSTANT
        /* The sign mask read through a word that a relocation writes: the
           file holds 0 there, the process the mask's address. */
        movq address_of_sign(%rip), %xmm3
        xorpd %xmm3, %xmm0
#else
        xorpd sign(%rip), %xmm0
#endif
        divsd %xmm1, %xmm0
        jmp *exp@GOTPCREL(%rip)
1:      movsd one(%rip), %xmm0
        ret
        .size vmq_cdf_exponential_Q, . - vmq_cdf_exponential_Q

        .section .rodata
        .balign 16
sign:   .quad 0x8000000000000000, 0x8000000000000000
one:    .quad 0x3ff0000000000000
        .section .data.rel.ro, "aw"
        .balign 8
address_of_sign:
        .quad sign
        .section .note.GNU-stack, "", @progbits
