// SPDX-License-Identifier: MIT
// Calls a library's P and Q as a caller would, and says whether a caller
// would see anything wrong: a result other than the contract's, a
// callee-saved register changed, libm entered with a misaligned stack, or
// a crash. Its exp and expm1, which the library's GOT slots bind to, are
// libm's with what the ABI lets a callee do besides: they clobber
// caller-saved registers and the flags. x86-64 and i386 (test_prove.py
// runs it on each wrong library of those ISAs: each must misbehave).
//
//     misbehaves LIBRARY    prints what it saw; exits 0 only if nothing
#define _GNU_SOURCE
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef double (*function)(double, double);
// F(X, MU) with each callee-saved register holding a canary, each of which
// it stores in KEPT after the call.
double checked_call(function f, double x, double mu, uintptr_t* kept);
static int misaligned;

#ifdef __x86_64__
__asm__(
    ".text\n.globl checked_call\nchecked_call:\n"
    "push %rbx\npush %rbp\npush %r12\npush %r13\npush %r14\npush %r15\npush %rsi\n"
    "movabs $0x1111111111111111,%rbx\nmovabs $0x2222222222222222,%rbp\n"
    "movabs $0x3333333333333333,%r12\nmovabs $0x4444444444444444,%r13\n"
    "movabs $0x5555555555555555,%r14\nmovabs $0x6666666666666666,%r15\n"
    "call *%rdi\npop %rsi\n"
    "mov %rbx,(%rsi)\nmov %rbp,8(%rsi)\nmov %r12,16(%rsi)\nmov %r13,24(%rsi)\n"
    "mov %r14,32(%rsi)\nmov %r15,40(%rsi)\n"
    "pop %r15\npop %r14\npop %r13\npop %r12\npop %rbp\npop %rbx\nret\n");
static const char* const kept_names[] = {"rbx", "rbp", "r12", "r13", "r14", "r15"};
static const uintptr_t canaries[] = {0x1111111111111111, 0x2222222222222222, 0x3333333333333333,
                                     0x4444444444444444, 0x5555555555555555, 0x6666666666666666};
#define CLOBBER()                                                                               \
  __asm__ volatile("pcmpeqd %%xmm3,%%xmm3\n mov $-1,%%rcx\n mov $-1,%%rdx\n cmp %%rcx,%%rdx" :: \
                       : "xmm3", "rcx", "rdx", "cc")
#define SP(sp) __asm__ volatile("mov %%rsp,%0" : "=r"(sp))
#elif defined(__i386__)
__asm__(
    ".text\n.globl checked_call\nchecked_call:\n"
    "push %ebx\npush %esi\npush %edi\npush %ebp\nmov 20(%esp),%eax\nsub $28,%esp\n"
    "movsd 52(%esp),%xmm0\nmovsd %xmm0,(%esp)\nmovsd 60(%esp),%xmm0\nmovsd %xmm0,8(%esp)\n"
    "mov $0x11111111,%ebx\nmov $0x22222222,%esi\nmov $0x33333333,%edi\n"
    "mov $0x44444444,%ebp\ncall *%eax\nmov 68(%esp),%eax\n"
    "mov %ebx,(%eax)\nmov %esi,4(%eax)\nmov %edi,8(%eax)\nmov %ebp,12(%eax)\n"
    "add $28,%esp\npop %ebp\npop %edi\npop %esi\npop %ebx\nret\n");
static const char* const kept_names[] = {"ebx", "esi", "edi", "ebp"};
static const uintptr_t canaries[] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
#define CLOBBER()                                                                               \
  __asm__ volatile("pcmpeqd %%xmm3,%%xmm3\n mov $-1,%%ecx\n mov $-1,%%edx\n cmp %%ecx,%%edx" :: \
                       : "xmm3", "ecx", "edx", "cc")
#define SP(sp) __asm__ volatile("mov %%esp,%0" : "=r"(sp))
#endif
#define KEPT (sizeof canaries / sizeof canaries[0])

// libm's NAME: the next definition after this program's own.
static double libm(const char* name, double t) {
  double (*real)(double);
  void* address = dlsym(RTLD_NEXT, name);
  memcpy(&real, &address, sizeof real);
  return real(t);
}

// A function that calls another has sp 16-byte aligned in its body
// exactly when its caller called it so.
#define INTERPOSED(name)                            \
  __attribute__((noinline)) double name(double t) { \
    uintptr_t sp;                                   \
    SP(sp);                                         \
    if (sp % 16) misaligned = 1;                    \
    double r = libm(#name, t);                      \
    CLOBBER();                                      \
    return r;                                       \
  }
INTERPOSED(expm1)
INTERPOSED(exp)

int main(int argc, char** argv) {
  if (argc != 2) return fprintf(stderr, "usage: misbehaves LIBRARY\n"), 2;
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) return fprintf(stderr, "%s\n", dlerror()), 2;
  static const double inputs[][2] = {{1.0, 2.0}, {-1.0, 1.0}, {3.0, 0.5}};
  int wrong = 0;
  for (int q = 0; q < 2; q++) {
    const char* name = q ? "Q" : "P";
    function f;
    void* address = dlsym(library, q ? "vmq_cdf_exponential_Q" : "vmq_cdf_exponential_P");
    memcpy(&f, &address, sizeof f);
    for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; i++) {
      double x = inputs[i][0], mu = inputs[i][1];
      // The contract, with libm's own values: what the library must return.
      double want = x < 0 ? (q ? 1.0 : 0.0) : q ? libm("exp", -x / mu) : -libm("expm1", -x / mu);
      uintptr_t kept[KEPT];
      misaligned = 0;
      double got = checked_call(f, x, mu, kept);
      if (memcmp(&got, &want, sizeof got))
        printf("%s(%g, %g) = %.17g, not %.17g\n", name, x, mu, got, want), wrong = 1;
      for (size_t k = 0; k < KEPT; k++)
        if (kept[k] != canaries[k])
          printf("%s(%g, %g) changed the caller's %s\n", name, x, mu, kept_names[k]), wrong = 1;
      if (misaligned)
        printf("%s(%g, %g) called libm with sp not 16-byte aligned\n", name, x, mu), wrong = 1;
    }
  }
  puts(wrong ? "misbehaves" : "behaves");
  return wrong;
}
