// SPDX-License-Identifier: MIT
// Calls a library's P and Q as a caller would, and says whether a caller
// would see anything wrong: a result other than the contract's, libm called
// for a negative x, a callee-saved register (r4-r11, and d8-d15 on armhf)
// or a word of the caller's frame changed, the rounding mode or a raised
// flag lost, libm entered with sp not 8-byte aligned, or a crash. Its exp
// and expm1, which the library's GOT slots bind to, are libm's with what
// the AAPCS lets a callee do besides: they change r0-r3, r12, d1-d7 and the
// flags, and write their own frame below the caller's sp. The caller calls
// with Z set and N clear, as any caller may. A library that exports
// vmq_wrong_one (a constant read from writable data) has 2.0 stored there
// first: what any part of the process may do. armhf and armel (test_prove.py
// runs it on each wrong library of those ISAs: each must misbehave).
//
//     misbehaves LIBRARY    prints what it saw; exits 0 only if nothing
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fenv.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef double (*function)(double, double);
// F(X, MU) with r4-r11 (and d8-d15) holding canaries and two canary words
// at the caller's sp; KEPT gets r4-r11, the two words, then d8-d15.
double checked_call(double x, double mu, function f, uint32_t* kept);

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
    ".pushsection .text\n.arm\n.p2align 2\n.globl checked_call\n"
    ".type checked_call, %function\nchecked_call:\n"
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
    ".size checked_call, . - checked_call\n.popsection\n");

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

static uint32_t canary(size_t k) {
  if (k < 8) return 0x01010101u * (uint32_t)(k + 4);  // r4 = 0x04040404, ...
  if (k < 10) return 0x5a5a5a5au;
  // d(8 + i) is r(4 + i):r(5 + i), low word first; d15's high word is r4.
  size_t i = (k - 10) / 2, r = (i + (k - 10) % 2) % 8;
  return 0x01010101u * (uint32_t)(r + 4);
}

static int libm_calls, misaligned;

// libm's NAME: the next definition after this program's own.
static double libm(const char* name, double t) {
  double (*real)(double);
  void* address = dlsym(RTLD_NEXT, name);
  memcpy(&real, &address, sizeof real);
  return real(t);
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

// A function that calls another has sp 8-byte aligned in its body exactly
// when its caller called it so; its frame lies below its caller's sp.
#define INTERPOSED(name)                                \
  __attribute__((noinline)) double name(double t) {     \
    volatile uint32_t frame[16];                        \
    for (int i = 0; i < 16; i++) frame[i] = 0xdeadbeef; \
    (void)frame;                                        \
    uintptr_t sp;                                       \
    __asm__ volatile("mov %0, sp" : "=r"(sp));          \
    if (sp % 8) misaligned = 1;                         \
    libm_calls++;                                       \
    double r = libm(#name, t);                          \
    CLOBBER();                                          \
    return r;                                           \
  }
INTERPOSED(expm1)
INTERPOSED(exp)

static int same(double a, double b) { return (a != a && b != b) || !memcmp(&a, &b, sizeof a); }

int main(int argc, char** argv) {
  if (argc != 2) return fprintf(stderr, "usage: misbehaves LIBRARY\n"), 2;
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) return fprintf(stderr, "%s\n", dlerror()), 2;
  uint32_t* constant = dlsym(library, "vmq_wrong_one");
  if (constant) {  // 2.0 where a correct library would read nothing at all
#ifdef __ARM_PCS_VFP
    constant[0] = 0, constant[1] = 0x40000000;
#else
    constant[0] = 0x40000000;
#endif
  }
  // Quotients -x/mu exact in every mode, so that libm's argument is known.
  static const double inputs[][2] = {{1.0, 2.0}, {-1.0, 1.0}, {3.0, 0.5},      {-0.0, 1.0},
                                     {0.0, 4.0}, {NAN, 1.0},  {-INFINITY, 2.0}};
  static const int modes[] = {FE_TONEAREST, FE_UPWARD};
  int wrong = 0;
  for (size_t m = 0; m < 2; m++)
    for (int q = 0; q < 2; q++) {
      const char* name = q ? "Q" : "P";
      function f;
      void* address = dlsym(library, q ? "vmq_cdf_exponential_Q" : "vmq_cdf_exponential_P");
      memcpy(&f, &address, sizeof f);
      for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; i++) {
        double x = inputs[i][0], mu = inputs[i][1];
        if (fesetround(modes[m])) continue;  // a mode this machine does not have
        double want = x < 0 ? (q ? 1.0 : 0.0) : q ? libm("exp", -x / mu) : -libm("expm1", -x / mu);
        feclearexcept(FE_ALL_EXCEPT);
        feraiseexcept(FE_DIVBYZERO);  // the caller's, which the library must leave raised
        uint32_t kept[KEPT];
        libm_calls = misaligned = 0;
        double got = checked_call(x, mu, f, kept);
        int mode = fegetround(), raised = fetestexcept(FE_DIVBYZERO);
        fesetround(FE_TONEAREST);
        if (!same(got, want))
          printf("%s(%g, %g) = %.17g, not %.17g\n", name, x, mu, got, want), wrong = 1;
        if (libm_calls != (x < 0 ? 0 : 1))
          printf("%s(%g, %g) called libm %d times\n", name, x, mu, libm_calls), wrong = 1;
        for (size_t k = 0; k < KEPT; k++)
          if (kept[k] != canary(k))
            printf("%s(%g, %g) changed the caller's %s\n", name, x, mu, kept_names[k]), wrong = 1;
        if (mode != modes[m])
          printf("%s(%g, %g) changed the rounding mode\n", name, x, mu), wrong = 1;
        if (!raised) printf("%s(%g, %g) cleared a raised flag\n", name, x, mu), wrong = 1;
        if (misaligned)
          printf("%s(%g, %g) called libm with sp not 8-byte aligned\n", name, x, mu), wrong = 1;
      }
    }
  puts(wrong ? "misbehaves" : "behaves");
  return wrong;
}
