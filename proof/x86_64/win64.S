/* SPDX-License-Identifier: MIT */
/*
 * The two functions by hand for Win64, as MinGW-w64 compiles them: P keeps
 * -0.0 in %xmm6 across its call of expm1 (callee-saved there, so saved in
 * its frame and restored), and leaves the call its 32-byte home area; Q
 * parks mu in the home area its caller gave it, then jumps to exp. Both
 * call MinGW-w64's own exp and expm1, linked in from libmingwex.a.
 * test_loader.py builds it as a DLL as it stands (which the proof must
 * take) and with each -DWRONG_<NAME>, a fault of the Win64 convention
 * alone, which the proof must refuse (System V would take most of them).
 */
        .text

        .globl vmq_cdf_exponential_P
        .def vmq_cdf_exponential_P; .scl 2; .type 32; .endef
        .seh_proc vmq_cdf_exponential_P
vmq_cdf_exponential_P:
#ifdef WRONG_NO_HOME_AREA
        /* a frame too small for the callee's home area */
        sub $0x18, %rsp
        .seh_stackalloc 0x18
        movups %xmm6, (%rsp)
        .seh_savexmm %xmm6, 0
#else
        sub $0x38, %rsp
        .seh_stackalloc 0x38
        movups %xmm6, 0x20(%rsp)
        .seh_savexmm %xmm6, 0x20
#endif
        .seh_endprologue
        pxor %xmm2, %xmm2
        ucomisd %xmm0, %xmm2
        ja 1f
        movq sign(%rip), %xmm6
        xorpd %xmm6, %xmm0
        divsd %xmm1, %xmm0
#ifdef WRONG_OWN_EXPM1
        call own_expm1
#else
        call expm1
#endif
        xorpd %xmm6, %xmm0
#ifdef WRONG_NO_HOME_AREA
        movups (%rsp), %xmm6
        add $0x18, %rsp
#else
#ifndef WRONG_XMM6_NOT_RESTORED
        movups 0x20(%rsp), %xmm6
#endif
        add $0x38, %rsp
#endif
        ret
1:
#ifdef WRONG_NO_HOME_AREA
        movups (%rsp), %xmm6
        pxor %xmm0, %xmm0
        add $0x18, %rsp
#else
        movups 0x20(%rsp), %xmm6
        pxor %xmm0, %xmm0
        add $0x38, %rsp
#endif
        ret
        .seh_endproc

        .globl vmq_cdf_exponential_Q
        .def vmq_cdf_exponential_Q; .scl 2; .type 32; .endef
        .seh_proc vmq_cdf_exponential_Q
vmq_cdf_exponential_Q:
        .seh_endprologue
#ifdef WRONG_RED_ZONE
        /* below %rsp: a System V red zone, which Win64 does not have */
        movsd %xmm1, -8(%rsp)
#else
        movsd %xmm1, 8(%rsp)
#endif
#ifdef WRONG_RDI_CHANGED
        /* %rdi is the caller's on Win64 (System V's to change) */
        mov %rsi, %rdi
#endif
        pxor %xmm2, %xmm2
        ucomisd %xmm0, %xmm2
        ja 1f
#ifdef WRONG_RED_ZONE
        movsd -8(%rsp), %xmm1
#else
        movsd 8(%rsp), %xmm1
#endif
        xorpd sign(%rip), %xmm0
        divsd %xmm1, %xmm0
        jmp exp
1:      movsd one(%rip), %xmm0
        ret
        .seh_endproc

#ifdef WRONG_OWN_EXPM1
        /* an expm1 of the DLL's own: not the bytes of libmingwex.a's */
        .def own_expm1; .scl 3; .type 32; .endef
        .seh_proc own_expm1
own_expm1:
        .seh_endprologue
        jmp expm1
        .seh_endproc
#endif

        .section .rdata, "dr"
        .balign 16
sign:
        .quad 0x8000000000000000, 0x8000000000000000
one:
        .quad 0x3ff0000000000000, 0
