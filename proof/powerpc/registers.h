// SPDX-License-Identifier: MIT
// powerpc's (32-bit SysV) part of ../misbehaves.c: the call with canaries
// in r14-r31, f14-f31 and cr2-cr4, what a callee may clobber, and the
// rounding mode read from two sums, since glibc's fegetround is POWER9's
// mffsl, which qemu-user's 32-bit CPUs refuse (machine.c's
// VMQ_MODE_BY_SUMS, likewise).
#include <fenv.h>
#include <stdint.h>
#include <stdio.h>

// F(X, MU) with each kept register (and the back chain word) holding a
// canary, each of which it stores in KEPT after the call.
double checked_call(function f, double x, double mu, uint64_t* kept);

// r14-r31 get 0x5a5a00nn, f14-f31 that word twice, cr2-cr4 0xabc; kept (a
// 64-bit word each, big-endian): r14-r31, then f14-f31, then the CR, then
// the back chain word at 0(r1) less r1 (the frame's size, 256). The
// frame: LR in the caller's LR save word, r14-r31 at 16, f14-f31 at 96, the
// CR at 240, the kept pointer (r4) at 244, a doubleword to build canaries
// at 248.
__asm__(
    ".text\n.globl checked_call\n.type checked_call,@function\nchecked_call:\n"
    "stwu 1,-256(1)\nmflr 0\nstw 0,260(1)\n"
    ".irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n"
    "stw \\n,16+4*(\\n-14)(1)\nstfd \\n,96+8*(\\n-14)(1)\n"
    "lis \\n,0x5a5a\nori \\n,\\n,\\n\nstw \\n,248(1)\nstw \\n,252(1)\nlfd \\n,248(1)\n.endr\n"
    "mfcr 0\nstw 0,240(1)\nstw 4,244(1)\n"
    "lis 0,0x00ab\nori 0,0,0xc000\nmtcrf 0x38,0\nmtctr 3\nbctrl\n"
    "lwz 4,244(1)\nmfcr 0\nstw 0,8*36+4(4)\nlwz 0,0(1)\nsubf 0,1,0\nstw 0,8*37+4(4)\n"
    "li 0,0\nstw 0,8*36(4)\nstw 0,8*37(4)\n"
    ".irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n"
    "stw 0,8*(\\n-14)(4)\nstw \\n,8*(\\n-14)+4(4)\nstfd \\n,144+8*(\\n-14)(4)\n"
    "lwz \\n,16+4*(\\n-14)(1)\nlfd \\n,96+8*(\\n-14)(1)\n.endr\n"
    "lwz 0,240(1)\nmtcrf 0x38,0\naddi 1,1,256\nlwz 0,4(1)\nmtlr 0\nblr\n"
    ".size checked_call,.-checked_call\n");
#define KEPT 38
#define KEPT_NAME
static const char* kept_name(size_t k, char* buffer) {
  if (k >= 36) return k == 36 ? "cr2-cr4" : "back chain word";
  snprintf(buffer, 8, "%c%zu", k < 18 ? 'r' : 'f', 14 + k % 18);
  return buffer;
}
static uint64_t canary(size_t k) {
  const uint64_t word = 0x5a5a0000 + 14 + k % 18;
  return k == 37 ? 256 : k == 36 ? 0x00abc000 : k < 18 ? word : word << 32 | word;
}
#define KEPT_BITS(k, bits) ((k) == 36 ? (bits)&0x00fff000 : (bits))
static double kept_call(function f, double x, double mu, uint64_t* kept) {
  return checked_call(f, x, mu, kept);
}
// r0 and r9-r12, f0 and f13, and cr0, cr1 and cr7, as a callee may leave
// them: cr0 says "less than". A callee entered with r1 off 16-byte
// alignment traps (the interposed function's frame keeps r1's alignment).
#define CLOBBER()                                                     \
  __asm__ volatile(                                                   \
      "andi. 0,1,15\nbeq 0,1f\ntrap\n1:\n"                            \
      "li 9,-1\nli 10,-1\nli 11,-1\nli 12,-1\nli 0,-1\ncmpwi 0,9,0\n" \
      "cmpwi 1,9,0\ncmpwi 7,9,0\nfadd 0,1,1\nfneg 13,1\n" ::          \
          : "r0", "r9", "r10", "r11", "r12", "fr0", "fr13", "cr0", "cr1", "cr7")

// The rounding mode as the FPU's additions show it: 1 + 0.75 ulp and
// -1 - 0.75 ulp move away from 1 exactly where the mode rounds that way.
static int mode_by_sums(void) {
  volatile double one = 1.0, part = 0x1.8p-53;
  const double up = one + part, down = -one - part;
  const int above = up > 1.0, below = down < -1.0;
  return above ? (below ? FE_TONEAREST : FE_UPWARD) : (below ? FE_DOWNWARD : FE_TOWARDZERO);
}
#define fegetround mode_by_sums
#define ONE_IN_DATA "vmq_one"
