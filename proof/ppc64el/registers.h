// SPDX-License-Identifier: MIT
// ppc64el's (ELFv2) and ppc64's (ELFv1) part of ../misbehaves.c: r14-r31,
// f14-f31 and cr2-cr4 hold canaries across the call; a callee may change
// r0 and r9-r12, f0 and f13, and cr0, cr1 and cr7, and it calls (so it
// writes its caller's LR save doubleword).
#include <stdint.h>
#include <stdio.h>

// F(X, MU) with each kept register (and stack word) holding a canary, each
// of which it stores in KEPT after the call.
double checked_call(function f, double x, double mu, uint64_t* kept);

// ELFv2 enters at the global entry with r12 = its address, and its TOC save
// doubleword is at 24; ELFv1 calls through a descriptor (entry, TOC), saves
// the TOC at 40, and its frame header and parameter save area take 112.
#if _CALL_ELF == 2
#define ENTRY                                                                 \
  ".abiversion 2\n.text\n.globl checked_call\n.type checked_call,@function\n" \
  "checked_call:\n0: addis 2,12,.TOC.-0b@ha\naddi 2,2,.TOC.-0b@l\n"           \
  ".localentry checked_call,.-checked_call\n.set toc_save,24\n.set area,32\n"
#define CALL "mtctr 3\nmr 12,3\nbctrl\n"
#define END ".size checked_call,.-checked_call\n"
#else
#define ENTRY                                                                         \
  ".text\n.globl checked_call\n.section \".opd\",\"aw\"\n.p2align 3\nchecked_call:\n" \
  ".quad .L.checked_call,.TOC.@tocbase,0\n.previous\n.type checked_call,@function\n"  \
  ".L.checked_call:\n.set toc_save,40\n.set area,112\n"
#define CALL "ld 0,0(3)\nmtctr 0\nld 2,8(3)\nbctrl\n"
#define END ".size checked_call,.-.L.checked_call\n"
#endif
// r14-r31 and f14-f31 get 0x5a5a00nn, cr2-cr4 0xabc; kept: r14-r31, then
// f14-f31, then the CR. The kept pointer (r6: each double takes a GPR's
// place too) is saved across the call.
__asm__(ENTRY
        "mflr 0\nstd 0,16(1)\nstdu 1,-512(1)\nstd 2,toc_save(1)\n"
        ".irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n"
        "std \\n,area+8*(\\n-14)(1)\nstfd \\n,area+144+8*(\\n-14)(1)\n"
        "lis \\n,0x5a5a\nori \\n,\\n,\\n\nstd \\n,area+304(1)\nlfd \\n,area+304(1)\n.endr\n"
        "mfcr 0\nstd 0,area+288(1)\nstd 6,area+296(1)\n"
        "lis 0,0x00ab\nori 0,0,0xc000\nmtcrf 0x38,0\n" CALL
        "ld 2,toc_save(1)\nld 4,area+296(1)\n"
        ".irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n"
        "std \\n,8*(\\n-14)(4)\nstfd \\n,144+8*(\\n-14)(4)\n"
        "ld \\n,area+8*(\\n-14)(1)\nlfd \\n,area+144+8*(\\n-14)(1)\n.endr\n"
        "mfcr 0\nstd 0,288(4)\nld 0,area+288(1)\nmtcrf 0x38,0\n"
        "addi 1,1,512\nld 0,16(1)\nmtlr 0\nblr\n" END);
#define KEPT 37
#define KEPT_NAME
static const char* kept_name(size_t k, char* buffer) {
  if (k == 36) return "cr2-cr4";
  snprintf(buffer, 8, "%c%zu", k < 18 ? 'r' : 'f', 14 + k % 18);
  return buffer;
}
static uint64_t canary(size_t k) { return k == 36 ? 0x00abc000 : 0x5a5a0000 + 14 + k % 18; }
#define KEPT_BITS(k, bits) ((k) == 36 ? (bits)&0x00fff000 : (bits))
static double kept_call(function f, double x, double mu, uint64_t* kept) {
  return checked_call(f, x, mu, kept);
}
// r0 and r9-r12, f0 and f13, and cr0, cr1 and cr7, as a callee may leave
// them: cr0 says "less than".
#define CLOBBER()                                                     \
  __asm__ volatile(                                                   \
      "li 9,-1\nli 10,-1\nli 11,-1\nli 12,-1\nli 0,-1\ncmpdi 0,9,0\n" \
      "cmpdi 1,9,0\ncmpdi 7,9,0\nfadd 0,1,1\nfneg 13,1\n" ::          \
          : "r0", "r9", "r10", "r11", "r12", "fr0", "fr13", "cr0", "cr1", "cr7")
#define ONE_IN_DATA "vmq_one"
