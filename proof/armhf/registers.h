// SPDX-License-Identifier: MIT
// armhf's and armel's part of ../misbehaves.c: r4-r11 (and armhf's d8-d15)
// and two words at the caller's sp hold canaries across the call, which is
// made with Z set and N clear, as any caller may; a callee may change
// r0-r3, r12, d1-d7 and the flags. sp is 8-byte aligned at a call. armel's
// division is libgcc's __aeabi_ddiv, which raises no flag; its constant in
// writable data is 1.0's high word.
#include <stdint.h>
#include <stdio.h>

// F(X, MU) with r4-r11 (and d8-d15) holding canaries and two canary words
// at the caller's sp; KEPT gets r4-r11, the two words, then d8-d15.
double registers_call(double x, double mu, function f, uint32_t* kept);

#ifdef __ARM_PCS_VFP
#define FP_KEPT 16
#define SAVE_FP "vpush {d8-d15}\n"
#define RESTORE_FP "vpop {d8-d15}\n"
#define ARGUMENTS "str r1, [sp, #8]\nmov r12, r0\n"
#define SET_FP                                                                               \
  "vmov d8, r4, r5\nvmov d9, r5, r6\nvmov d10, r6, r7\nvmov d11, r7, r8\nvmov d12, r8, r9\n" \
  "vmov d13, r9, r10\nvmov d14, r10, r11\nvmov d15, r11, r4\n"
#define STORE_FP "add r4, r12, #40\nvstm r4, {d8-d15}\n"
#else
#define FP_KEPT 0
#define SAVE_FP ""
#define RESTORE_FP ""
#define ARGUMENTS "ldr r12, [sp, #48]\nldr lr, [sp, #52]\nstr lr, [sp, #8]\n"
#define SET_FP ""
#define STORE_FP ""
#endif

__asm__(
    ".pushsection .text\n.arm\n.p2align 2\n.globl registers_call\n"
    ".type registers_call, %function\nregisters_call:\n"
    "push {r4-r11, lr}\n" SAVE_FP "sub sp, sp, #12\n" ARGUMENTS
    "ldr lr, =0x5a5a5a5a\nstr lr, [sp]\nstr lr, [sp, #4]\n"
    "ldr r4, =0x04040404\nldr r5, =0x05050505\nldr r6, =0x06060606\n"
    "ldr r7, =0x07070707\nldr r8, =0x08080808\nldr r9, =0x09090909\n"
    "ldr r10, =0x0a0a0a0a\nldr r11, =0x0b0b0b0b\n" SET_FP
    "cmp r12, r12\nblx r12\n"
    "ldr r12, [sp, #8]\nstm r12, {r4-r11}\n"
    "ldr r4, [sp]\nstr r4, [r12, #32]\nldr r4, [sp, #4]\nstr r4, [r12, #36]\n" STORE_FP
    "add sp, sp, #12\n" RESTORE_FP
    "pop {r4-r11, pc}\n.ltorg\n"
    ".size registers_call, . - registers_call\n.popsection\n");

#define KEPT (10 + FP_KEPT)
static const char* const kept_names[KEPT] = {
    "r4",
    "r5",
    "r6",
    "r7",
    "r8",
    "r9",
    "r10",
    "r11",
    "frame word at sp",
    "frame word at sp+4",
#ifdef __ARM_PCS_VFP
    "d8 (low)",
    "d8 (high)",
    "d9 (low)",
    "d9 (high)",
    "d10 (low)",
    "d10 (high)",
    "d11 (low)",
    "d11 (high)",
    "d12 (low)",
    "d12 (high)",
    "d13 (low)",
    "d13 (high)",
    "d14 (low)",
    "d14 (high)",
    "d15 (low)",
    "d15 (high)",
#endif
};

static uint64_t canary(size_t k) {
  if (k < 8) return 0x01010101u * (uint32_t)(k + 4);  // r4 = 0x04040404, ...
  if (k < 10) return 0x5a5a5a5au;
  // d(8 + i) is r(4 + i):r(5 + i), low word first; d15's high word is r4.
  size_t i = (k - 10) / 2, r = (i + (k - 10) % 2) % 8;
  return 0x01010101u * (uint32_t)(r + 4);
}

#ifdef __ARM_PCS_VFP
#define CLOBBER()                                                                           \
  __asm__ volatile(                                                                         \
      "vmov.f64 d1, #-2.0\n vmov.f64 d2, #-2.0\n vmov.f64 d3, #-2.0\n vmov.f64 d4, #-2.0\n" \
      "vmov.f64 d5, #-2.0\n vmov.f64 d6, #-2.0\n vmov.f64 d7, #-2.0\n"                      \
      "mov r1, #0\n mov r2, #0\n mov r3, #0\n mov r12, #0\n cmp r2, r2" ::                  \
          : "d1", "d2", "d3", "d4", "d5", "d6", "d7", "r1", "r2", "r3", "r12", "cc")
#else
#define CLOBBER() \
  __asm__ volatile("mov r2, #0\n mov r3, #0\n mov r12, #0\n cmp r2, r2" ::: "r2", "r3", "r12", "cc")
#endif

static double kept_call(function f, double x, double mu, uint64_t* kept) {
  uint32_t words[KEPT];
  double r = registers_call(x, mu, f, words);
  for (size_t k = 0; k < KEPT; k++) kept[k] = words[k];
  return r;
}
#define SP(sp) __asm__ volatile("mov %0, sp" : "=r"(sp))
#define ALIGNMENT 8
#define ONE_IN_DATA "vmq_wrong_one"
#ifndef __ARM_PCS_VFP
#define WRITE_TWO(p) (*(uint32_t*)(p) = 0x40000000)
#define NO_DIVISION_FLAGS
#endif
