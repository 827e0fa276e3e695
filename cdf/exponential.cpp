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

namespace {

// x < 0 as a quiet comparison: false for NaN and for -0.0, and, unlike the
// relational operator, it raises no invalid flag for a quiet NaN x. The
// builtin keeps even an unoptimised build free of out-of-line helpers.
inline bool is_negative(double x) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_isless(x, 0.0) != 0;
#else
  return std::isless(x, 0.0);
#endif
}

// On 32-bit x86 a double comes back from libm in the x87 register st(0),
// and glibc's exp and expm1 may leave it there with a 64-bit significand.
// Storing it to memory rounds it to binary64 in the current rounding mode,
// so that no result leaves the library with excess precision and two calls
// with the same arguments compare equal. Elsewhere this is a no-op.
inline double to_binary64(double r) noexcept {
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
  __asm__ volatile("" : "+m"(r));  // NOLINT(hicpp-no-assembler): forces the store
#endif
  return r;
}

}  // namespace

// Lower tail, Pr(X <= x) = 1 - e^(-x/mu).
//
// Method: P = -expm1(t) with t = (-x)/mu. expm1 is accurate where e^t is
// close to 1, so P keeps full relative precision for tiny x/mu, where
// 1 - exp(t) would cancel to 0 (P(1e-20, 1) is 1e-20). Both negations are
// sign flips, exact and zero-preserving; a subtraction from 0 would turn
// the -0 of x = +0.0 into +0 (and so the quotient's sign), and would lose
// the -0.0 that -expm1(+0) gives for x = -0.0.
//
// Special cases: x < 0 (including -inf) gives +0.0 without looking at mu.
// x = -0.0 is not negative: t = +0/mu = +0 and P = -expm1(+0) = -0.0.
// x = +0.0 gives t = -0 and P = +0.0. NaN in x or mu, 0/0 and inf/inf give
// NaN. mu is not validated: mu < 0 gives P < 0, down to -inf.
//
// Accuracy: the error of the platform's expm1 at the rounded quotient; the
// final negation is exact.
extern "C" double vmq_cdf_exponential_P(double x, double mu) VMQ_NOEXCEPT {
  if (is_negative(x)) {
    return +0.0;
  }
  const double t = -x / mu;
  const double P = -to_binary64(std::expm1(t));
  return P;
}

// Upper tail, Pr(X > x) = e^(-x/mu).
//
// Method: Q = exp(t) with t = (-x)/mu, returned as it comes so that the call
// is a tail call (except on 32-bit x86, where it is first rounded to a
// double, see to_binary64).
//
// Special cases: x < 0 (including -inf) gives 1.0 without looking at mu.
// Both signed zeros of x give 1.0. x = +inf with finite mu > 0, or mu = +0.0
// with x > 0, gives t = -inf and Q = +0.0. NaN in x or mu, 0/0 and inf/inf
// give NaN. mu is not validated: mu < 0 gives Q > 1, up to +inf.
//
// Accuracy: the error of the platform's exp at the rounded quotient.
extern "C" double vmq_cdf_exponential_Q(double x, double mu) VMQ_NOEXCEPT {
  if (is_negative(x)) {
    return 1.0;
  }
  const double t = -x / mu;
  const double Q = to_binary64(std::exp(t));
  return Q;
}
