// SPDX-License-Identifier: MIT
// i386's part of ../misbehaves.c: ebx, esi, edi and ebp hold canaries
// across the call; a callee may change xmm3, ecx, edx and the flags.
#include <stdint.h>
#include <stdio.h>

// F(X, MU) (the arguments on the stack) with each callee-saved register
// holding its canary, each of which it stores in KEPT after the call.
double registers_call(function f, double x, double mu, uint32_t* kept);
__asm__(
    ".text\n.globl registers_call\nregisters_call:\n"
    "push %ebx\npush %esi\npush %edi\npush %ebp\nmov 20(%esp),%eax\nsub $28,%esp\n"
    "movsd 52(%esp),%xmm0\nmovsd %xmm0,(%esp)\nmovsd 60(%esp),%xmm0\nmovsd %xmm0,8(%esp)\n"
    "mov $0x11111111,%ebx\nmov $0x22222222,%esi\nmov $0x33333333,%edi\n"
    "mov $0x44444444,%ebp\ncall *%eax\nmov 68(%esp),%eax\n"
    "mov %ebx,(%eax)\nmov %esi,4(%eax)\nmov %edi,8(%eax)\nmov %ebp,12(%eax)\n"
    "add $28,%esp\npop %ebp\npop %edi\npop %esi\npop %ebx\nret\n");
static const char* const kept_names[] = {"ebx", "esi", "edi", "ebp"};
#define KEPT 4
static uint64_t canary(size_t k) { return 0x11111111u * (k + 1); }
static double kept_call(function f, double x, double mu, uint64_t* kept) {
  uint32_t words[KEPT];
  double r = registers_call(f, x, mu, words);
  for (size_t k = 0; k < KEPT; k++) kept[k] = words[k];
  return r;
}
#define CLOBBER()                                                                               \
  __asm__ volatile("pcmpeqd %%xmm3,%%xmm3\n mov $-1,%%ecx\n mov $-1,%%edx\n cmp %%ecx,%%edx" :: \
                       : "xmm3", "ecx", "edx", "cc")
#define SP(sp) __asm__ volatile("mov %%esp,%0" : "=r"(sp))
