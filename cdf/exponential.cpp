// SPDX-License-Identifier: MIT
//
// Both tails of the exponential distribution with mean mu.

#include "exponential.h"

#include <cmath>

// Signed zeros, NaN propagation and the ordered comparison are the contract
// of these functions; refuse to build under flags that give them up.
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "vmq must not be compiled with -ffast-math or -ffinite-math-only"
#endif

// x87 arithmetic would round the quotient twice (to 64 bits, then to 53 on
// the store); the build selects SSE2 arithmetic on 32-bit x86.
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "vmq needs SSE2 arithmetic on 32-bit x86 (-msse2 -mfpmath=sse)"
#endif

// The same on m68k, whose FPUs keep an extended exponent range even where
// they round the significand to 53 bits: a subnormal quotient would be
// rounded twice.
#if defined(__mc68000__) && defined(__HAVE_68881__) && !defined(__mcoldfire__)
#error "vmq needs IEEE binary64 arithmetic: m68k's FPU rounds a subnormal quotient twice"
#endif

// The sign test is marked unlikely, so that the compilers lay the formula
// path out as the fall-through and move the constant returns out of line:
// an ordinary call (x >= 0) takes no branch. Without the hint GCC falls
// through to the negative-x return and jumps to the formula on every such
// call; clang does the same in Q.
#if defined(__GNUC__) || defined(__clang__)
#define VMQ_UNLIKELY(condition) __builtin_expect(static_cast<long>(condition), 0L)
#else
#define VMQ_UNLIKELY(condition) (condition)
#endif

namespace {

// x < 0 as a quiet comparison: false for NaN and for -0.0, and, unlike the
// relational operator, it raises no invalid flag for a quiet NaN x. The
// builtin keeps even an unoptimised build free of out-of-line helpers.
//
// RISC-V has only signaling ordered comparisons: flt.d raises invalid for
// any NaN. GCC compiles the builtin as flt.d between a read of fflags and a
// write of the same value back, so that the comparison's flags are taken
// back and even a signaling NaN raises nothing here (the division then
// raises invalid for it, as everywhere). clang before 17 does not implement
// -ftrapping-math on RISC-V, takes the flags to be unobserved and emits the
// bare flt.d: a quiet NaN x would raise invalid. So on RISC-V the sequence
// is written out, for every compiler, as GCC emits it: one volatile asm,
// which no optimiser drops, splits or moves past the division.
inline bool is_negative(double x) noexcept {
#if defined(__riscv) && defined(__riscv_flen) && __riscv_flen >= 64 && \
    (defined(__GNUC__) || defined(__clang__))
  long less = 0;
  unsigned long flags = 0;
  __asm__ volatile(  // NOLINT(hicpp-no-assembler): the comparison's flags taken back
      "frflags %1\n\tflt.d %0, %2, %3\n\tfsflags %1"
      : "=&r"(less), "=&r"(flags)
      : "f"(x), "f"(0.0));
  // cppcheck-suppress knownConditionTrueFalse ; the asm writes less
  return less != 0;
#elif defined(__GNUC__) || defined(__clang__)
  return __builtin_isless(x, 0.0) != 0;
#else
  return std::isless(x, 0.0);
#endif
}

// v, as a value the optimiser cannot see into, where the compiler does not
// honour the caller's rounding mode: clang before 16 on arm64 and before 17
// on RISC-V ignores -frounding-math and -ftrapping-math there (it warns that
// it overrides them, and the build leaves them out) and optimises as if
// every division rounded to nearest and raised nothing. It could then
// rewrite (-x)/mu as -(x/mu), which rounds the other way in the upward and
// downward modes, or divide before the sign test, raising divide-by-zero or
// invalid for a negative x. None of Debian 12's versions does either today
// (their code is a negation and a division after the branch), but nothing
// they are told keeps it so. The empty asm emits no instruction; it is
// volatile so that, once a caller's LTO build inlines the library, it is
// neither merged with another call's nor moved across the caller's
// fesetround: each call divides in the mode it is made in. It stands for
// every clang on those ISAs, newer ones included, so that the build's check
// of the options (cmake/vmqCompilerFlags.cmake) and this one agree.
// Elsewhere it is the identity.
inline double opaque(double v) noexcept {
#if defined(__clang__) && defined(__aarch64__)
  __asm__ volatile("" : "+w"(v));  // NOLINT(hicpp-no-assembler): hides v from the optimiser
#elif defined(__clang__) && defined(__riscv) && defined(__riscv_flen) && __riscv_flen >= 64
  __asm__ volatile("" : "+f"(v));  // NOLINT(hicpp-no-assembler): hides v from the optimiser
#endif
  return v;
}

// Makes the dividend of t = -x / mu, the negated x, opaque: -x is then
// -(-opaque(-x)), which every compiler folds to opaque(-x) (two sign flips
// are exactly the identity, in every mode), so the division's dividend is
// an unknown register computed after the branch. The quotient is then a
// division of it by mu, rounded by the machine in the current mode, and
// it cannot be moved before the sign test. Where opaque is the identity,
// x = -(-x) folds away and the code is the same as without it. (Done to x,
// so that each tail's formula reads as the Method says, t = -x / mu.)
inline void keep_negation_in_dividend(double& x) noexcept { x = -opaque(-x); }

// On 32-bit x86 a double comes back from libm in the x87 register st(0),
// where a libm may leave it with a 64-bit significand (glibc's expm1 does).
// Storing it to memory rounds it to binary64 in the current rounding mode,
// so that no result leaves the library with excess precision and two calls
// with the same arguments compare equal. P needs no such store: its SSE2
// negation already takes expm1's result through memory. Q would hand exp's
// st(0) straight back to the caller. Elsewhere this is a no-op.
//
// The asm asks for r in an SSE register ("x"), which the compiler can only
// reach from st(0) through a store to a spill slot of its own. Asking for r
// in memory ("m") would do the same store, but would make r an
// address-taken local, which -fstack-protector-strong guards with a canary
// on every call (and which needs libssp on 32-bit MinGW).
inline double to_binary64(double r) noexcept {
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
  __asm__ volatile("" : "+x"(r));  // NOLINT(hicpp-no-assembler): forces the store
#endif
  return r;
}

}  // namespace

// Lower tail, Pr(X <= x) = 1 - e^(-x/mu). The contract, with every special
// value and threshold, is in exponential.h; this says why the code is so.
//
// Method: P = -expm1(t) with t = (-x)/mu. expm1 is accurate where e^t is
// close to 1, so P keeps full relative precision for tiny x/mu, where
// 1 - exp(t) would cancel to 0. Both negations are sign flips, exact and
// zero-preserving, and the one on x comes before the division so that t is
// rounded once, in the caller's rounding mode, as (-x)/mu (-(x/mu) rounds
// the other way in the upward and downward modes). A subtraction from 0
// instead of the flip would give t = +0 for x = +0.0 (0 - 0 is +0 in every
// mode but downward), and P would be -0.0 where it must be +0.0.
//
// Accuracy: that of the platform's expm1 at t; the final negation is exact.
extern "C" double vmq_cdf_exponential_P(double x, double mu) VMQ_NOEXCEPT {
  if (VMQ_UNLIKELY(is_negative(x))) {
    return +0.0;
  }
  keep_negation_in_dividend(x);
  const double t = -x / mu;
  const double P = -std::expm1(t);
  return P;
}

// Upper tail, Pr(X > x) = e^(-x/mu).
//
// Method: Q = exp(t) with t = (-x)/mu, returned as it comes so that the call
// is a tail call (except on 32-bit x86, where it is first rounded to a
// double, see to_binary64).
//
// Accuracy: that of the platform's exp at t.
extern "C" double vmq_cdf_exponential_Q(double x, double mu) VMQ_NOEXCEPT {
  if (VMQ_UNLIKELY(is_negative(x))) {
    return 1.0;
  }
  keep_negation_in_dividend(x);
  const double t = -x / mu;
  const double Q = to_binary64(std::exp(t));
  return Q;
}
