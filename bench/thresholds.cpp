// SPDX-License-Identifier: MIT
//
// Finds, by bisection over the doubles, where the tails reach their exact
// limits with this platform's exp and expm1, as a function of the ratio
// r = x/mu (x = r, mu = +1 or -1, so that the quotient is exactly -r or r):
// - P becomes exactly 1.0 (e^-r below half an ULP of 1);
// - Q becomes subnormal, then exactly +0;
// - for mu < 0, Q becomes +inf and P -inf.
// Prints each threshold as the first r that has the property, in hex-float
// and decimal, with the results on both sides.
//
//   vmq_thresholds

#include <vmq/cdf/exponential.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "../tests/float_bits.h"

namespace {

using vmq_test::from_ordinal;
using vmq_test::ordinal;

// The smallest r in (lo, hi] with has(r), given !has(lo) and has(hi) and a
// property that, once true, stays true as r grows.
double first_with(const std::function<bool(double)>& has, double lo, double hi) {
  std::int64_t a = ordinal(lo);
  std::int64_t b = ordinal(hi);
  while (b - a > 1) {
    const std::int64_t mid = a + (b - a) / 2;
    (has(from_ordinal(mid)) ? b : a) = mid;
  }
  return from_ordinal(b);
}

struct Threshold {
  const char* what;
  double mu;
  bool lower_tail;
  std::function<bool(double)> has;
  double lo;
  double hi;
};

}  // namespace

int main() {
  const Threshold thresholds[] = {
      {"P(r, 1) is exactly 1.0", 1.0, true,
       [](double r) { return vmq_cdf_exponential_P(r, 1.0) == 1.0; }, 30.0, 40.0},
      {"Q(r, 1) is subnormal", 1.0, false,
       [](double r) { return vmq_cdf_exponential_Q(r, 1.0) < DBL_MIN; }, 700.0, 746.0},
      {"Q(r, 1) is +0", 1.0, false, [](double r) { return vmq_cdf_exponential_Q(r, 1.0) == 0.0; },
       700.0, 800.0},
      {"Q(r, -1) is +inf", -1.0, false,
       [](double r) { return std::isinf(vmq_cdf_exponential_Q(r, -1.0)); }, 700.0, 720.0},
      {"P(r, -1) is -inf", -1.0, true,
       [](double r) { return std::isinf(vmq_cdf_exponential_P(r, -1.0)); }, 700.0, 720.0},
  };
  std::printf("| from r = x/mu | first r, hex-float | decimal | tail just below | tail at r |\n");
  std::printf("| --- | --- | --- | --- | --- |\n");
  for (const Threshold& t : thresholds) {
    if (t.has(t.lo) || !t.has(t.hi)) {
      std::fprintf(stderr, "%s: not bracketed by [%g, %g]\n", t.what, t.lo, t.hi);
      return 1;
    }
    const double r = first_with(t.has, t.lo, t.hi);
    const double below = std::nextafter(r, 0.0);
    const auto tail = t.lower_tail ? vmq_cdf_exponential_P : vmq_cdf_exponential_Q;
    std::printf("| %s | `%a` | %.17g | `%a` | `%a` |\n", t.what, r, r, tail(below, t.mu),
                tail(r, t.mu));
  }
  return 0;
}
