/* SPDX-License-Identifier: MIT */
/*
 * Hand-written functions double f(double x, double mu) that together run
 * every instruction of the lifter's table X86, each where a wrong meaning
 * would show: the jumps at x = mu and at NaN, the signaling comparisons at
 * a quiet NaN, the three-operand forms with distinct sources, the frame
 * through %rbp, the calls of exp and expm1 with the stack and a register
 * kept across. test_prove.py lifts each and compares it with the machine
 * on a grid of inputs in every rounding mode, flags included.
 */
        .text

        .macro function name
        .globl \name
        .type \name, @function
\name:
        .endm

        .macro finish name
        .size \name, . - \name
        .endm

/* A jump on the flags of a comparison of x with mu: x + mu if taken, mu if not. */
        .macro branch name, jump, comparison
        function \name
        endbr64
        \comparison %xmm1, %xmm0
        \jump 1f
        movsd %xmm1, %xmm0
        ret
1:      addsd %xmm1, %xmm0
        ret
        finish \name
        .endm

        branch jump_above, ja, ucomisd
        branch jump_above_or_equal, jae, ucomisd
        branch jump_below, jb, ucomisd
        branch jump_below_or_equal, jbe, ucomisd
        branch jump_equal, je, ucomisd
        branch jump_not_equal, jne, ucomisd
        branch jump_parity, jp, ucomisd
        branch jump_no_parity, jnp, ucomisd
        branch signaling_compare, ja, comisd
        branch vex_quiet_compare, jb, vucomisd
        branch vex_signaling_compare, jbe, vcomisd

/* One operation of x and mu, mu the source. */
        .macro operation name, op
        function \name
        \op %xmm1, %xmm0
        ret
        finish \name
        .endm

        operation divide, divsd
        operation multiply, mulsd
        operation add, addsd
        operation subtract, subsd
        operation maximum, maxsd
        operation minimum, minsd

/* mu OP x in a third register: the VEX form reads its second operand first. */
        .macro vex_operation name, op
        function \name
        \op %xmm0, %xmm1, %xmm2
        vmovapd %xmm2, %xmm0
        ret
        finish \name
        .endm

        vex_operation vex_divide, vdivsd
        vex_operation vex_multiply, vmulsd
        vex_operation vex_add, vaddsd
        vex_operation vex_subtract, vsubsd

/* Bits of x and mu through each logical operation and 128-bit move. */
        function bits
        nop
        xchg %ax, %ax
        nopl 0(%rax)
        nopw 0(%rax, %rax, 1)
        movapd %xmm0, %xmm2
        andpd magnitude(%rip), %xmm2
        orpd sign(%rip), %xmm2
        movaps %xmm2, %xmm3
        xorps %xmm1, %xmm3
        movdqa %xmm3, %xmm4
        andps mantissa(%rip), %xmm4
        orps %xmm1, %xmm4
        movupd %xmm4, %xmm5
        pxor %xmm0, %xmm5
        xorpd %xmm5, %xmm0
        ret
        finish bits

        function vex_bits
        vandpd magnitude(%rip), %xmm0, %xmm2
        vorpd sign(%rip), %xmm2, %xmm3
        vxorps %xmm1, %xmm3, %xmm4
        vpxor mantissa(%rip), %xmm4, %xmm5
        vxorpd %xmm5, %xmm0, %xmm0
        vmovaps %xmm0, %xmm6
        vxorpd %xmm7, %xmm7, %xmm7
        vorpd %xmm6, %xmm7, %xmm0
        ret
        finish vex_bits

/* 64-bit moves: a load, a register move that keeps the upper half, a
   store and a load back; the VEX three-operand merge takes mu's low half. */
        function moves
        movq sign(%rip), %xmm2
        xorpd %xmm2, %xmm0
        movsd %xmm0, %xmm3
        movq %xmm3, %xmm4
        movsd %xmm4, -8(%rsp)
        movsd -8(%rsp), %xmm0
        ret
        finish moves

/* 128-bit moves through the stack: the whole register goes and comes back
   (a callee-saved register's save and restore), and a load of two words. */
        function wide_moves
        movups %xmm0, -16(%rsp)
        movups sign(%rip), %xmm3
        movups -16(%rsp), %xmm2
        xorpd %xmm3, %xmm2
        addsd %xmm1, %xmm2
        movupd %xmm2, %xmm0
        ret
        finish wide_moves

        function vex_moves
        vmovq sign(%rip), %xmm2
        vmovsd one(%rip), %xmm3
        vmovsd %xmm1, %xmm3, %xmm0
        vmovq %xmm0, %xmm4
        vmovsd %xmm4, -16(%rsp)
        vmovsd -16(%rsp), %xmm0
        vxorpd %xmm2, %xmm0, %xmm0
        ret
        finish vex_moves

/* A frame through %rbp, and the stack as a spill area: x / mu. */
        function frame
        push %rbp
        mov %rsp, %rbp
        push %rbx
        sub $24, %rsp
        movsd %xmm0, -24(%rbp)
        movsd %xmm1, -32(%rbp)
        push %rax
        pop %rcx
        movsd -32(%rbp), %xmm2
        movsd -24(%rbp), %xmm0
        divsd %xmm2, %xmm0
        lea -8(%rbp), %rsp
        pop %rbx
        leave
        ret
        finish frame

/* expm1(x) / mu: mu kept on the stack across the call; and a tail call. */
        function call_keeps_stack
        sub $8, %rsp
        movsd %xmm1, (%rsp)
        call *expm1@GOTPCREL(%rip)
        divsd (%rsp), %xmm0
        add $8, %rsp
        ret
        finish call_keeps_stack

        function tail_call
        divsd %xmm1, %xmm0
        jmp *exp@GOTPCREL(%rip)
        finish tail_call

/* A direct jump over an instruction. */
        function jump_over
        jmp 1f
        addsd %xmm1, %xmm0
1:      subsd %xmm1, %xmm0
        ret
        finish jump_over

        .section .rodata
        .balign 16
magnitude:
        .quad 0x7fffffffffffffff, 0x7fffffffffffffff
sign:
        .quad 0x8000000000000000, 0x8000000000000000
mantissa:
        .quad 0x000fffffffffffff, 0x000fffffffffffff
one:
        .quad 0x3ff0000000000000, 0

        .section .note.GNU-stack, "", @progbits
