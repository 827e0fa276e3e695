// SPDX-License-Identifier: MIT
// arm64's part of ../misbehaves.c: x19-x29 and d8-d15 (the low halves of
// v8-v15, which AAPCS64 keeps) and four words of the caller's frame hold
// canaries across the call; a callee may change the caller-saved x and v
// registers and NZCV.
#include <stdint.h>
#include <stdio.h>

// F(X, MU) with each callee-saved register holding its word of CANARIES
// and the FRAME words just above sp at the call holding the next ones;
// after the call it stores the registers, then those words, in KEPT.
double registers_call(function f, double x, double mu, const uint64_t* canaries, uint64_t* kept);
#define FRAME 4
// x19-x29, then d8-d15 (the low halves of v8-v15, which AAPCS64 keeps).
static const char* const kept_names[] = {"x19", "x20", "x21", "x22", "x23", "x24", "x25",
                                         "x26", "x27", "x28", "x29", "d8",  "d9",  "d10",
                                         "d11", "d12", "d13", "d14", "d15"};
__asm__(
    ".text\n.globl registers_call\n.type registers_call, %function\nregisters_call:\n"
    "stp x29, x30, [sp, #-176]!\n"
    "stp x19, x20, [sp, #16]\nstp x21, x22, [sp, #32]\nstp x23, x24, [sp, #48]\n"
    "stp x25, x26, [sp, #64]\nstp x27, x28, [sp, #80]\n"
    "stp d8, d9, [sp, #96]\nstp d10, d11, [sp, #112]\nstp d12, d13, [sp, #128]\n"
    "stp d14, d15, [sp, #144]\nstr x2, [sp, #160]\n"
    "sub sp, sp, #32\n"
    "ldp x3, x4, [x1, #152]\nstp x3, x4, [sp]\nldp x3, x4, [x1, #168]\nstp x3, x4, [sp, #16]\n"
    "ldp x19, x20, [x1]\nldp x21, x22, [x1, #16]\nldp x23, x24, [x1, #32]\n"
    "ldp x25, x26, [x1, #48]\nldp x27, x28, [x1, #64]\nldr x29, [x1, #80]\n"
    "ldp d8, d9, [x1, #88]\nldp d10, d11, [x1, #104]\nldp d12, d13, [x1, #120]\n"
    "ldp d14, d15, [x1, #136]\n"
    "blr x0\n"
    "ldr x2, [sp, #192]\n"
    "stp x19, x20, [x2]\nstp x21, x22, [x2, #16]\nstp x23, x24, [x2, #32]\n"
    "stp x25, x26, [x2, #48]\nstp x27, x28, [x2, #64]\nstr x29, [x2, #80]\n"
    "stp d8, d9, [x2, #88]\nstp d10, d11, [x2, #104]\nstp d12, d13, [x2, #120]\n"
    "stp d14, d15, [x2, #136]\n"
    "ldp x3, x4, [sp]\nstp x3, x4, [x2, #152]\nldp x3, x4, [sp, #16]\nstp x3, x4, [x2, #168]\n"
    "add sp, sp, #32\n"
    "ldp x19, x20, [sp, #16]\nldp x21, x22, [sp, #32]\nldp x23, x24, [sp, #48]\n"
    "ldp x25, x26, [sp, #64]\nldp x27, x28, [sp, #80]\n"
    "ldp d8, d9, [sp, #96]\nldp d10, d11, [sp, #112]\nldp d12, d13, [sp, #128]\n"
    "ldp d14, d15, [sp, #144]\n"
    "ldp x29, x30, [sp], #176\nret\n");
// What a callee may leave: every caller-saved x and v register changed,
// and NZCV with N set.
#define CLOBBER()                                                                                \
  __asm__ volatile(                                                                              \
      "mov x1, #-1\nmov x2, #-1\nmov x3, #-1\nmov x4, #-1\nmov x5, #-1\nmov x6, #-1\n"           \
      "mov x7, #-1\nmov x8, #-1\nmov x9, #-1\nmov x10, #-1\nmov x11, #-1\n"                      \
      "mov x12, #-1\nmov x13, #-1\nmov x14, #-1\nmov x15, #-1\n"                                 \
      "movi v1.2d, #-1\nmovi v2.2d, #-1\nmovi v3.2d, #-1\nmovi v4.2d, #-1\n"                     \
      "movi v5.2d, #-1\nmovi v6.2d, #-1\nmovi v7.2d, #-1\n"                                      \
      "movi v16.2d, #-1\nmovi v17.2d, #-1\nmovi v31.2d, #-1\ncmp x1, #0"                         \
      :                                                                                          \
      :                                                                                          \
      : "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10", "x11", "x12", "x13", "x14", \
        "x15", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v16", "v17", "v31", "cc")
#define SP(sp) __asm__ volatile("mov %0, sp" : "=r"(sp))
#define CANARIES_IN_MEMORY
#define ONE_IN_DATA "one_in_data"
