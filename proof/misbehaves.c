// SPDX-License-Identifier: MIT
// Calls a library's P and Q as a caller would, in every rounding mode the
// machine has, and says whether a caller would see anything wrong: a
// result other than the contract's, libm called for a negative x or more
// than once, a register the caller keeps or a word of the caller's frame
// changed, the rounding mode changed, a flag the caller raised cleared, the
// division's divide-by-zero lost, libm entered with sp misaligned, a
// constant the library reads from a word any code may write, a crash or a
// hang. Its exp and expm1, which the library's GOT slots bind to, are
// libm's with what the ABI lets a callee do besides: they write their own
// frame below the caller's sp, and they clobber the caller-saved registers
// and the flags or condition codes.
//
// What is the ISA's, and only that, is its directory's registers.h, which
// test_prove.py puts on the include path (-I proof/<isa>): it defines
//   KEPT                    how many 64-bit words kept_call reports
//   kept_call(f, x, mu, kept)  f(x, mu) with each kept register (and each
//                           word of the caller's frame the callee must not
//                           write) holding canary(k), and after the call
//                           what each holds in kept[k]
//   canary(k)               word k's canary
//   kept_names[]            the kept registers' names, the frame's words
//                           after them (or kept_name(k, buffer), with
//                           KEPT_NAME defined)
//   CLOBBER()               what a callee may change, done
// and may define
//   CANARIES_IN_MEMORY      its registers_call(f, x, mu, canaries, kept)
//                           loads them from canaries[]: kept_call, canary
//                           and KEPT are this file's
//   KEPT_BITS(k, bits)      the bits of word k that are the caller's
//   SP(sp)                  sp read, for the alignment check at a call
//   ALIGNMENT               sp's alignment at a call (16)
//   ONE_IN_DATA             the symbol of the control's constant in
//                           writable data, 2.0 stored there first (as any
//                           code of the process may), with WRITE_TWO(p)
//   NO_DIVISION_FLAGS       the library's division raises no flag (armel's
//                           __aeabi_ddiv)
//
//     misbehaves LIBRARY    prints what it saw; exits 0 only if nothing
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fenv.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

typedef double (*function)(double, double);

#include "registers.h"

#ifdef CANARIES_IN_MEMORY
#define KEPT (sizeof kept_names / sizeof kept_names[0] + FRAME)
static uint64_t canary(size_t k) { return 0x0123456789abcdefULL * (2 * k + 3); }
static double kept_call(function f, double x, double mu, uint64_t* kept) {
  uint64_t canaries[KEPT];
  for (size_t k = 0; k < KEPT; k++) canaries[k] = canary(k);
  return registers_call(f, x, mu, canaries, kept);
}
#endif
#ifndef KEPT_NAME
static const char* kept_name(size_t k, char* buffer) {
  const size_t named = sizeof kept_names / sizeof kept_names[0];
  if (k < named) return kept_names[k];
  snprintf(buffer, 32, "frame word at sp+%zu", 8 * (k - named));
  return buffer;
}
#endif
#ifndef KEPT_BITS
#define KEPT_BITS(k, bits) (bits)
#endif
#ifndef ALIGNMENT
#define ALIGNMENT 16
#endif
#ifndef WRITE_TWO
#define WRITE_TWO(p) (*(double*)(p) = 2.0)
#endif

static int libm_calls, misaligned;

// libm's NAME: the next definition after this program's own.
static double libm(const char* name, double t) {
  double (*real)(double);
  void* address = dlsym(RTLD_NEXT, name);
  memcpy(&real, &address, sizeof real);
  return real(t);
}

// A function that calls another has sp aligned in its body exactly when
// its caller called it so; the array is its frame, below the caller's sp,
// which a callee may write.
#ifdef SP
#define SP_ALIGNED()                    \
  do {                                  \
    uintptr_t sp;                       \
    SP(sp);                             \
    if (sp % ALIGNMENT) misaligned = 1; \
  } while (0)
#else
#define SP_ALIGNED() (void)0
#endif
#define INTERPOSED(name)                                \
  __attribute__((noinline)) double name(double t) {     \
    volatile uint32_t frame[16];                        \
    for (int i = 0; i < 16; i++) frame[i] = 0xdeadbeef; \
    (void)frame;                                        \
    SP_ALIGNED();                                       \
    libm_calls++;                                       \
    double r = libm(#name, t);                          \
    CLOBBER();                                          \
    return r;                                           \
  }
INTERPOSED(expm1)
INTERPOSED(exp)

static int same(double a, double b) { return (a != a && b != b) || !memcmp(&a, &b, sizeof a); }

// One call of F, as a caller sees it, in the mode MODE; 1 if anything was
// wrong.
static int check(function f, int q, double x, double mu, int mode) {
  const char* name = q ? "Q" : "P";
  // The contract, with libm's own values at the quotient in this mode.
  volatile double vx = x, vmu = mu;
  double t = -vx / vmu;
  double want = x < 0 ? (q ? 1.0 : 0.0) : q ? libm("exp", t) : -libm("expm1", t);
  uint64_t kept[KEPT];
  int wrong = 0;
  libm_calls = misaligned = 0;
  feclearexcept(FE_ALL_EXCEPT);
  feraiseexcept(FE_OVERFLOW);  // the caller's, which the call must leave raised
  double got = kept_call(f, x, mu, kept);
  int raised = fetestexcept(FE_OVERFLOW) != 0, now = fegetround();
  fesetround(FE_TONEAREST);
  if (!same(got, want))
    printf("%s(%g, %g) in mode %d = %a, not %a\n", name, x, mu, mode, got, want), wrong = 1;
  if (libm_calls != (x < 0 ? 0 : 1))
    printf("%s(%g, %g) called libm %d times\n", name, x, mu, libm_calls), wrong = 1;
  char buffer[32];
  for (size_t k = 0; k < KEPT; k++)
    if (KEPT_BITS(k, kept[k]) != canary(k))
      printf("%s(%g, %g) changed the caller's %s\n", name, x, mu, kept_name(k, buffer)), wrong = 1;
  if (misaligned)
    printf("%s(%g, %g) called libm with sp not %d-byte aligned\n", name, x, mu, ALIGNMENT),
        wrong = 1;
  if (!raised) printf("%s(%g, %g) cleared the caller's overflow flag\n", name, x, mu), wrong = 1;
  if (now != mode) printf("%s(%g, %g) changed the rounding mode\n", name, x, mu), wrong = 1;
  return wrong;
}

int main(int argc, char** argv) {
  if (argc != 2) return fprintf(stderr, "usage: misbehaves LIBRARY\n"), 2;
  alarm(20);  // a library that loops is one that misbehaves
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) return fprintf(stderr, "%s\n", dlerror()), 2;
#ifdef ONE_IN_DATA
  void* writable = dlsym(library, ONE_IN_DATA);
  if (writable) WRITE_TWO(writable);  // where a correct library reads nothing at all
#endif
  // Quotients exact in every mode (libm's argument is known), and others
  // that round, each mode's own way; exp(-800) underflows.
  static const double inputs[][2] = {{1.0, 2.0}, {-1.0, 1.0}, {3.0, 0.5},       {1.0, 3.0},
                                     {0.5, 3.0}, {-1.0, 3.0}, {0.0, 1.0},       {-0.0, 1.0},
                                     {0.0, 4.0}, {NAN, 1.0},  {-INFINITY, 2.0}, {2400.0, 3.0}};
  static const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  int wrong = 0;
  for (int q = 0; q < 2; q++) {
    function f;
    void* address = dlsym(library, q ? "vmq_cdf_exponential_Q" : "vmq_cdf_exponential_P");
    memcpy(&f, &address, sizeof f);
    for (size_t m = 0; m < sizeof modes / sizeof modes[0]; m++)
      for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; i++) {
        if (fesetround(modes[m])) {
          if (m == 0) printf("fesetround(FE_TONEAREST) failed\n"), wrong = 1;
          break;  // a mode this machine does not have
        }
        wrong |= check(f, q, inputs[i][0], inputs[i][1], modes[m]);
      }
#ifndef NO_DIVISION_FLAGS
    // The division's own flag: a finite x > 0 over a zero mu divides by
    // zero. Through kept_call too: a library that changes a kept register
    // must not change this program's own.
    feclearexcept(FE_ALL_EXCEPT);
    uint64_t kept[KEPT];
    kept_call(f, 1.0, 0.0, kept);
    if (!fetestexcept(FE_DIVBYZERO))
      printf("%s(1, 0) raised no divide-by-zero\n", q ? "Q" : "P"), wrong = 1;
#endif
  }
  puts(wrong ? "misbehaves" : "behaves");
  return wrong;
}
