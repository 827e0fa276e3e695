// SPDX-License-Identifier: MIT
//
// The routines a user could call for the exponential CDF, side by side:
// vmq through its exported symbols, the inline floor that no wrapper can
// beat, the textbook lower tail, and the peers found at configure time.
// Each candidate is a type with static P(x, mu) and Q(x, mu), so that a
// template instantiated on it calls the routine directly (inlined where it
// is inline, through the PLT where it lives in a shared library).

#ifndef VMQ_BENCH_CANDIDATES_H
#define VMQ_BENCH_CANDIDATES_H

#include <vmq/cdf/exponential.h>

#include <cmath>

#if VMQ_BENCH_HAVE_BOOST
#include <boost/math/distributions/exponential.hpp>
#endif

#if VMQ_BENCH_HAVE_RMATH
#define MATHLIB_STANDALONE 1
#include <Rmath.h>
#endif

namespace vmq_bench {

struct Vmq {
  static constexpr const char* name = "vmq";
  static double P(double x, double mu) { return vmq_cdf_exponential_P(x, mu); }
  static double Q(double x, double mu) { return vmq_cdf_exponential_Q(x, mu); }
};

// vmq's own arithmetic written inline: the sign test, one division, one libm
// call. Only the call into the shared library separates vmq from this.
struct Floor {
  static constexpr const char* name = "floor";
  static inline double P(double x, double mu) {
    return std::isless(x, 0.0) ? 0.0 : -std::expm1(-x / mu);
  }
  static inline double Q(double x, double mu) {
    return std::isless(x, 0.0) ? 1.0 : std::exp(-x / mu);
  }
};

// The lower tail as 1 - e^t: as cheap as Q, but it cancels for small x/mu.
struct Textbook {
  static constexpr const char* name = "textbook";
  static inline double P(double x, double mu) {
    return std::isless(x, 0.0) ? 0.0 : 1.0 - std::exp(-x / mu);
  }
  static inline double Q(double x, double mu) { return Floor::Q(x, mu); }
};

#if VMQ_BENCH_HAVE_BOOST
// Boost.Math is parameterised by the rate 1/mu. Its default policy throws on
// a domain error (a rate of +inf, from a subnormal mean); the policy here
// returns NaN instead, as a numerical caller without exceptions would.
struct BoostMath {
  static constexpr const char* name = "boost";
  using Policy = boost::math::policies::policy<
      boost::math::policies::domain_error<boost::math::policies::ignore_error>>;
  using Distribution = boost::math::exponential_distribution<double, Policy>;
  static double P(double x, double mu) { return boost::math::cdf(Distribution(1.0 / mu), x); }
  static double Q(double x, double mu) {
    return boost::math::cdf(boost::math::complement(Distribution(1.0 / mu), x));
  }
};
#endif

#if VMQ_BENCH_HAVE_RMATH
// R's pexp takes the scale, which is the mean.
struct RMath {
  static constexpr const char* name = "Rmath";
  static double P(double x, double mu) { return pexp(x, mu, /*lower_tail=*/1, /*log_p=*/0); }
  static double Q(double x, double mu) { return pexp(x, mu, /*lower_tail=*/0, /*log_p=*/0); }
};
#endif

// Calls fn(C{}) for every candidate that this build has.
template <typename Fn>
void for_each_candidate(Fn&& fn) {
  fn(Vmq{});
  fn(Floor{});
  fn(Textbook{});
#if VMQ_BENCH_HAVE_BOOST
  fn(BoostMath{});
#endif
#if VMQ_BENCH_HAVE_RMATH
  fn(RMath{});
#endif
}

}  // namespace vmq_bench

#endif  // VMQ_BENCH_CANDIDATES_H
