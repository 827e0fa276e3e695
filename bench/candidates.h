// SPDX-License-Identifier: MIT
//
// The routines a user could call for the exponential CDF, side by side:
// vmq through its exported symbols, the inline floor that no wrapper can
// beat, the same code in a plain C shared library, the textbook lower
// tail, and the peers found at configure time, configured as their users
// get them by default (a non-default configuration is its own, named row).
// Each candidate is a type with static P(x, mu) and Q(x, mu), so that a
// template instantiated on it calls the routine directly (inlined where it
// is inline, through the PLT where it lives in a shared library).

#ifndef VMQ_BENCH_CANDIDATES_H
#define VMQ_BENCH_CANDIDATES_H

#include <vmq/cdf/exponential.h>

#include <cmath>
#include <exception>
#include <limits>

#include "plain_c_library.h"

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
// call. This file is compiled with the library's own code-generation flags
// (bench/CMakeLists.txt), so the floor calls libm as the library does and
// no call into a library can beat it.
struct Floor {
  static constexpr const char* name = "floor";
  static inline double P(double x, double mu) {
    return std::isless(x, 0.0) ? 0.0 : -std::expm1(-x / mu);
  }
  static inline double Q(double x, double mu) {
    return std::isless(x, 0.0) ? 1.0 : std::exp(-x / mu);
  }
};

// The same two lines in a plain C shared library built with the same
// flags: the cost of being a shared library, apart from vmq's own.
struct PlainSharedLibrary {
  static constexpr const char* name = "c-shared-floor";
  static double P(double x, double mu) { return vmq_bench_plain_P(x, mu); }
  static double Q(double x, double mu) { return vmq_bench_plain_Q(x, mu); }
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
// Boost.Math as its users get it: parameterised by the rate 1/mu, with the
// default policy, which throws std::domain_error for x < 0 and for a rate
// that is not finite and positive (mu subnormal, zero or negative). A
// caller catches that; here a throw becomes NaN, which the reports count.
struct BoostMath {
  static constexpr const char* name = "boost";
  using Distribution = boost::math::exponential_distribution<double>;
  template <typename Evaluate>
  static double nan_if_thrown(Evaluate evaluate) {
    try {
      return evaluate();
    } catch (const std::exception&) {
      return std::numeric_limits<double>::quiet_NaN();
    }
  }
  static double P(double x, double mu) {
    return nan_if_thrown([=] { return boost::math::cdf(Distribution(1.0 / mu), x); });
  }
  static double Q(double x, double mu) {
    return nan_if_thrown(
        [=] { return boost::math::cdf(boost::math::complement(Distribution(1.0 / mu), x)); });
  }
};

// Not the default: a policy that returns NaN instead of throwing. Boost
// then evaluates the lower tail on its own long double path instead of
// calling the C library's expm1, which is much slower. An extra row.
struct BoostMathIgnoreErrors {
  static constexpr const char* name = "boost-ignore-errors";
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
  fn(PlainSharedLibrary{});
  fn(Textbook{});
#if VMQ_BENCH_HAVE_BOOST
  fn(BoostMath{});
  fn(BoostMathIgnoreErrors{});
#endif
#if VMQ_BENCH_HAVE_RMATH
  fn(RMath{});
#endif
}

}  // namespace vmq_bench

#endif  // VMQ_BENCH_CANDIDATES_H
