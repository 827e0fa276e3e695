// SPDX-License-Identifier: MIT
//
// libFuzzer target: x and mu come from the input as raw bit patterns, so
// every NaN payload, subnormal, zero and infinity is reachable. Checks
// properties that any correct implementation has, with MPFR as the oracle:
// - x < 0 gives exactly +0.0 and 1.0, whatever mu is;
// - on the formula path, a NaN quotient gives NaN for both tails;
// - otherwise each tail is within 1 ULP of the correctly rounded tail at
//   the rounded quotient t = (-x)/mu, and is bit-identical to it where that
//   value is exact (a zero with its sign, 1.0, an infinity);
// - for x >= 0 and mu > 0 both tails lie in [0, 1] and sum to 1 within
//   2 ULPs.

#include <vmq/cdf/exponential.h>

#include <mpfr.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../float_bits.h"

namespace {

using vmq_test::bits_of;
using vmq_test::ulp_distance;

[[noreturn]] void fail(const char* what, double x, double mu, double got, double want) {
  std::fprintf(stderr, "%s: x=%a mu=%a got %a (0x%016llx) want %a (0x%016llx)\n", what, x, mu, got,
               static_cast<unsigned long long>(bits_of(got)), want,
               static_cast<unsigned long long>(bits_of(want)));
  std::abort();
}

// The binary64 nearest to e^t (or -(e^t - 1)), with double's exponent
// range and gradual underflow, so that MPFR's rounding is the double's.
enum class Tail { P, Q };
double correctly_rounded(Tail tail, double t) {
  static bool ready = false;
  static mpfr_t v;
  if (!ready) {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_init2(v, 53);
    ready = true;
  }
  mpfr_set_d(v, t, MPFR_RNDN);
  int inexact = 0;
  if (tail == Tail::Q) {
    inexact = mpfr_exp(v, v, MPFR_RNDN);
  } else {
    // -(e^t - 1) rounded to nearest is -(e^t - 1 rounded to nearest).
    inexact = mpfr_expm1(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    inexact = -inexact;
  }
  inexact = mpfr_subnormalize(v, inexact, MPFR_RNDN);
  static_cast<void>(inexact);
  return mpfr_get_d(v, MPFR_RNDN);
}

void check_tail(const char* name, Tail tail, double got, double x, double mu, double t) {
  const double want = correctly_rounded(tail, t);
  const bool exact = want == 0.0 || want == 1.0 || std::isinf(want);
  if (exact ? bits_of(got) != bits_of(want) : ulp_distance(got, want) > 1) {
    fail(name, x, mu, got, want);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 * sizeof(double)) {
    return 0;
  }
  double x = 0;
  double mu = 0;
  std::memcpy(&x, data, sizeof x);
  std::memcpy(&mu, data + sizeof x, sizeof mu);

  const double P = vmq_cdf_exponential_P(x, mu);
  const double Q = vmq_cdf_exponential_Q(x, mu);

  if (x < 0) {
    if (bits_of(P) != bits_of(0.0)) {
      fail("P for negative x", x, mu, P, 0.0);
    }
    if (bits_of(Q) != bits_of(1.0)) {
      fail("Q for negative x", x, mu, Q, 1.0);
    }
    return 0;
  }

  const double t = -x / mu;
  if (std::isnan(t)) {  // NaN x or mu, 0/0, inf/inf
    if (!std::isnan(P)) {
      fail("P for a NaN quotient", x, mu, P, t);
    }
    if (!std::isnan(Q)) {
      fail("Q for a NaN quotient", x, mu, Q, t);
    }
    return 0;
  }

  check_tail("P against the oracle", Tail::P, P, x, mu, t);
  check_tail("Q against the oracle", Tail::Q, Q, x, mu, t);

  if (mu > 0) {
    if (!(P >= 0.0 && P <= 1.0)) {
      fail("P outside [0, 1]", x, mu, P, 0.5);
    }
    if (!(Q >= 0.0 && Q <= 1.0)) {
      fail("Q outside [0, 1]", x, mu, Q, 0.5);
    }
    if (ulp_distance(P + Q, 1.0) > 2) {
      fail("P + Q not 1", x, mu, P + Q, 1.0);
    }
  }
  return 0;
}
