/* SPDX-License-Identifier: MIT */
/*
 * The two functions by hand for 32-bit Windows, as MinGW-w64 compiles
 * them: each realigns its frame to 16 bytes (the caller's %esp is only
 * 4-byte aligned), finds its constant by an absolute address, which a
 * base relocation moves with the DLL, and calls MinGW-w64's own x87 exp
 * or expm1, linked in from libmingwex.a, storing its st(0) to a double
 * before returning it. test_loader.py builds it as a DLL as it stands
 * (which the proof must take) and with each -DWRONG_<NAME>, a fault that
 * the proof must refuse.
 */
        .text

        .globl _vmq_cdf_exponential_P
        .def _vmq_cdf_exponential_P; .scl 2; .type 32; .endef
_vmq_cdf_exponential_P:
        push %ebp
        mov %esp, %ebp
        and $-16, %esp
        sub $32, %esp
        movsd 8(%ebp), %xmm0
        pxor %xmm1, %xmm1
        ucomisd %xmm0, %xmm1
        ja 1f
#ifdef WRONG_SIGN_KEPT_ACROSS_CALL
        /* the mask kept in %xmm1 across the call, which may change it */
        movq sign, %xmm1
        xorpd %xmm1, %xmm0
#else
        xorpd sign, %xmm0
#endif
        divsd 16(%ebp), %xmm0
#ifdef WRONG_MISALIGNED_CALL
        sub $2, %esp
#endif
        movsd %xmm0, (%esp)
#ifdef WRONG_OWN_EXPM1
        call own_expm1
#else
        call _expm1
#endif
        fstpl 24(%esp)
        movsd 24(%esp), %xmm0
#ifdef WRONG_SIGN_KEPT_ACROSS_CALL
        xorpd %xmm1, %xmm0
#elif defined(WRONG_UNRELOCATED_ADDRESS)
        /* a fixed address, which no base relocation moves with the DLL */
        xorpd 0x7ffe0300, %xmm0
#else
        xorpd sign, %xmm0
#endif
#ifdef WRONG_OVER_THE_FRAME
        /* 32 bytes above the realigned %esp: the saved %ebp and the
           return address where the caller's %esp was 16-byte aligned
           less 4 */
        movsd %xmm0, 32(%esp)
#endif
        movsd %xmm0, 24(%esp)
        fldl 24(%esp)
        leave
        ret
1:      leave
        fldz
        ret

        .globl _vmq_cdf_exponential_Q
        .def _vmq_cdf_exponential_Q; .scl 2; .type 32; .endef
_vmq_cdf_exponential_Q:
        push %ebp
        mov %esp, %ebp
#ifdef WRONG_ESI_CHANGED
        /* %esi is the caller's */
        mov %ebp, %esi
#endif
        and $-16, %esp
        sub $32, %esp
        movsd 8(%ebp), %xmm0
        pxor %xmm1, %xmm1
        ucomisd %xmm0, %xmm1
        ja 1f
#ifdef WRONG_IMMEDIATE_ADDRESS
        /* the constant's address as an immediate, which the relocation
           moves too, but which the lift does not take for one */
        mov $sign, %eax
        xorpd (%eax), %xmm0
#else
        xorpd sign, %xmm0
#endif
        divsd 16(%ebp), %xmm0
        movsd %xmm0, (%esp)
        call _exp
        fstpl 24(%esp)
        fldl 24(%esp)
        leave
        ret
1:      leave
        fld1
        ret

#ifdef WRONG_OWN_EXPM1
own_expm1:
        fldl 4(%esp)
        ret
#endif

        .section .rdata, "dr"
        .balign 16
sign:   .quad 0x8000000000000000, 0x8000000000000000
