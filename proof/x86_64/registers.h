// SPDX-License-Identifier: MIT
// x86-64's part of ../misbehaves.c: rbx, rbp and r12-r15 hold canaries
// across the call; a callee may change xmm3, rcx, rdx and the flags.
#include <stdint.h>
#include <stdio.h>

// F(X, MU) with each callee-saved register holding its canary, each of
// which it stores in KEPT after the call.
double registers_call(function f, double x, double mu, uint64_t* kept);
__asm__(
    ".text\n.globl registers_call\nregisters_call:\n"
    "push %rbx\npush %rbp\npush %r12\npush %r13\npush %r14\npush %r15\npush %rsi\n"
    "movabs $0x1111111111111111,%rbx\nmovabs $0x2222222222222222,%rbp\n"
    "movabs $0x3333333333333333,%r12\nmovabs $0x4444444444444444,%r13\n"
    "movabs $0x5555555555555555,%r14\nmovabs $0x6666666666666666,%r15\n"
    "call *%rdi\npop %rsi\n"
    "mov %rbx,(%rsi)\nmov %rbp,8(%rsi)\nmov %r12,16(%rsi)\nmov %r13,24(%rsi)\n"
    "mov %r14,32(%rsi)\nmov %r15,40(%rsi)\n"
    "pop %r15\npop %r14\npop %r13\npop %r12\npop %rbp\npop %rbx\nret\n");
static const char* const kept_names[] = {"rbx", "rbp", "r12", "r13", "r14", "r15"};
#define KEPT 6
static uint64_t canary(size_t k) { return 0x1111111111111111u * (k + 1); }
static double kept_call(function f, double x, double mu, uint64_t* kept) {
  return registers_call(f, x, mu, kept);
}
#define CLOBBER()                                                                               \
  __asm__ volatile("pcmpeqd %%xmm3,%%xmm3\n mov $-1,%%rcx\n mov $-1,%%rdx\n cmp %%rcx,%%rdx" :: \
                       : "xmm3", "rcx", "rdx", "cc")
#define SP(sp) __asm__ volatile("mov %%rsp,%0" : "=r"(sp))
