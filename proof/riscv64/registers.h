// SPDX-License-Identifier: MIT
// riscv64's part of ../misbehaves.c: s0-s11 and fs0-fs11 and four words
// of the caller's frame hold canaries across the call; a callee may change
// the caller-saved general and f registers.
#include <stdint.h>
#include <stdio.h>

// F(X, MU) with each callee-saved register holding its word of CANARIES
// and the FRAME words just above sp at the call holding the next ones;
// after the call it stores the registers, then those words, in KEPT.
double registers_call(function f, double x, double mu, const uint64_t* canaries, uint64_t* kept);
#define FRAME 4
// s0-s11, then fs0-fs11.
static const char* const kept_names[] = {"s0",  "s1",  "s2",  "s3",  "s4",  "s5",  "s6",   "s7",
                                         "s8",  "s9",  "s10", "s11", "fs0", "fs1", "fs2",  "fs3",
                                         "fs4", "fs5", "fs6", "fs7", "fs8", "fs9", "fs10", "fs11"};
__asm__(
    ".text\n.globl registers_call\n.type registers_call, @function\nregisters_call:\n"
    "addi sp, sp, -256\nsd ra, 248(sp)\nsd a2, 48(sp)\n"
    "sd s0, 152(sp)\nsd s1, 160(sp)\nsd s2, 168(sp)\nsd s3, 176(sp)\nsd s4, 184(sp)\n"
    "sd s5, 192(sp)\nsd s6, 200(sp)\nsd s7, 208(sp)\nsd s8, 216(sp)\nsd s9, 224(sp)\n"
    "sd s10, 232(sp)\nsd s11, 240(sp)\n"
    "fsd fs0, 56(sp)\nfsd fs1, 64(sp)\nfsd fs2, 72(sp)\nfsd fs3, 80(sp)\nfsd fs4, 88(sp)\n"
    "fsd fs5, 96(sp)\nfsd fs6, 104(sp)\nfsd fs7, 112(sp)\nfsd fs8, 120(sp)\nfsd fs9, 128(sp)\n"
    "fsd fs10, 136(sp)\nfsd fs11, 144(sp)\n"
    "ld t0, 192(a1)\nsd t0, 0(sp)\nld t0, 200(a1)\nsd t0, 8(sp)\n"
    "ld t0, 208(a1)\nsd t0, 16(sp)\nld t0, 216(a1)\nsd t0, 24(sp)\n"
    "ld s0, 0(a1)\nld s1, 8(a1)\nld s2, 16(a1)\nld s3, 24(a1)\nld s4, 32(a1)\n"
    "ld s5, 40(a1)\nld s6, 48(a1)\nld s7, 56(a1)\nld s8, 64(a1)\nld s9, 72(a1)\n"
    "ld s10, 80(a1)\nld s11, 88(a1)\n"
    "fld fs0, 96(a1)\nfld fs1, 104(a1)\nfld fs2, 112(a1)\nfld fs3, 120(a1)\nfld fs4, 128(a1)\n"
    "fld fs5, 136(a1)\nfld fs6, 144(a1)\nfld fs7, 152(a1)\nfld fs8, 160(a1)\nfld fs9, 168(a1)\n"
    "fld fs10, 176(a1)\nfld fs11, 184(a1)\n"
    "jalr a0\nld a2, 48(sp)\n"
    "sd s0, 0(a2)\nsd s1, 8(a2)\nsd s2, 16(a2)\nsd s3, 24(a2)\nsd s4, 32(a2)\n"
    "sd s5, 40(a2)\nsd s6, 48(a2)\nsd s7, 56(a2)\nsd s8, 64(a2)\nsd s9, 72(a2)\n"
    "sd s10, 80(a2)\nsd s11, 88(a2)\n"
    "fsd fs0, 96(a2)\nfsd fs1, 104(a2)\nfsd fs2, 112(a2)\nfsd fs3, 120(a2)\nfsd fs4, 128(a2)\n"
    "fsd fs5, 136(a2)\nfsd fs6, 144(a2)\nfsd fs7, 152(a2)\nfsd fs8, 160(a2)\nfsd fs9, 168(a2)\n"
    "fsd fs10, 176(a2)\nfsd fs11, 184(a2)\n"
    "ld t0, 0(sp)\nsd t0, 192(a2)\nld t0, 8(sp)\nsd t0, 200(a2)\n"
    "ld t0, 16(sp)\nsd t0, 208(a2)\nld t0, 24(sp)\nsd t0, 216(a2)\n"
    "ld s0, 152(sp)\nld s1, 160(sp)\nld s2, 168(sp)\nld s3, 176(sp)\nld s4, 184(sp)\n"
    "ld s5, 192(sp)\nld s6, 200(sp)\nld s7, 208(sp)\nld s8, 216(sp)\nld s9, 224(sp)\n"
    "ld s10, 232(sp)\nld s11, 240(sp)\n"
    "fld fs0, 56(sp)\nfld fs1, 64(sp)\nfld fs2, 72(sp)\nfld fs3, 80(sp)\nfld fs4, 88(sp)\n"
    "fld fs5, 96(sp)\nfld fs6, 104(sp)\nfld fs7, 112(sp)\nfld fs8, 120(sp)\nfld fs9, 128(sp)\n"
    "fld fs10, 136(sp)\nfld fs11, 144(sp)\n"
    "ld ra, 248(sp)\naddi sp, sp, 256\nret\n");
// What a callee may leave: every caller-saved general and f register
// changed.
#define CLOBBER()                                                                                  \
  __asm__ volatile(                                                                                \
      "li t0, -1\nli t1, -1\nli t2, -1\nli t3, -1\nli t4, -1\nli t5, -1\nli t6, -1\n"              \
      "li a1, -1\nli a2, -1\nli a3, -1\nli a4, -1\nli a5, -1\nli a6, -1\nli a7, -1\n"              \
      "fmv.d.x ft0, t0\nfmv.d.x ft1, t0\nfmv.d.x ft2, t0\nfmv.d.x ft3, t0\nfmv.d.x ft11, t0\n"     \
      "fmv.d.x fa1, t0\nfmv.d.x fa2, t0\nfmv.d.x fa7, t0"                                          \
      :                                                                                            \
      :                                                                                            \
      : "t0", "t1", "t2", "t3", "t4", "t5", "t6", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "ft0", \
        "ft1", "ft2", "ft3", "ft11", "fa1", "fa2", "fa7")
#define SP(sp) __asm__ volatile("mv %0, sp" : "=r"(sp))
#define CANARIES_IN_MEMORY
#define ONE_IN_DATA "one_in_data"
