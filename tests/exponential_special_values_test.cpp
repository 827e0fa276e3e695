// SPDX-License-Identifier: MIT
//
// Inputs whose results are exact: compared bit for bit, sign of zero
// included (any NaN matches any NaN).

#include <vmq/cdf/exponential.h>

#include <gtest/gtest.h>

#include <cmath>

#include "float_bits.h"

namespace {

using vmq_test::from_bits;
using vmq_test::hex;
using vmq_test::kInf;
using vmq_test::kMax;
using vmq_test::kMinNormal;
using vmq_test::kMinSubnormal;
using vmq_test::kNaN;
using vmq_test::same_value;

struct ExactCase {
  const char* why;
  double x;
  double mu;
  double P;
  double Q;
};

std::ostream& operator<<(std::ostream& os, const ExactCase& c) {
  return os << c.why << ": x=" << hex(c.x) << " mu=" << hex(c.mu);
}

const ExactCase kExactCases[] = {
    // Negative x returns the constants before mu is looked at: NaN, zero,
    // negative or infinite means would all poison the formula path.
    {"negative x", -1.0, 1.0, +0.0, 1.0},
    {"x = -inf", -kInf, 1.0, +0.0, 1.0},
    {"x = -inf, mu = +inf: inf/inf never formed", -kInf, kInf, +0.0, 1.0},
    {"negative x, NaN mu", -1.0, kNaN, +0.0, 1.0},
    {"negative x, mu = +0", -1.0, +0.0, +0.0, 1.0},
    {"negative x, mu = -0", -1.0, -0.0, +0.0, 1.0},
    {"negative x, negative mu", -1.0, -1.0, +0.0, 1.0},
    {"smallest negative subnormal x is still negative", -kMinSubnormal, 1.0, +0.0, 1.0},

    // Signed zeros: both take the formula path. -(+0)/1 = -0, expm1(-0) = -0,
    // P = +0; -(-0)/1 = +0, expm1(+0) = +0, P = -0.
    {"x = +0", +0.0, 1.0, +0.0, 1.0},
    {"x = -0 is not negative; P keeps the sign", -0.0, 1.0, -0.0, 1.0},
    {"x = +0, negative mu: t = +0", +0.0, -1.0, -0.0, 1.0},
    {"x = +0, mu = +inf: t = -0", +0.0, kInf, +0.0, 1.0},

    // NaN x is not less than zero, whatever its sign bit.
    {"NaN x", kNaN, 1.0, kNaN, kNaN},
    {"NaN x with the sign bit set", -kNaN, 1.0, kNaN, kNaN},
    {"NaN x, negative mu", kNaN, -1.0, kNaN, kNaN},
    {"NaN x, NaN mu", kNaN, kNaN, kNaN, kNaN},
    {"NaN payload in x", from_bits(0x7ff8000000000123ULL), 1.0, kNaN, kNaN},

    // The quotient's own special values.
    {"x = +inf: t = -inf", kInf, 1.0, 1.0, +0.0},
    {"x = +inf, mu = +inf: inf/inf", kInf, kInf, kNaN, kNaN},
    {"x = +inf, negative mu: t = +inf", kInf, -1.0, -kInf, kInf},
    {"mu = +0, x > 0: t = -inf", 1.0, +0.0, 1.0, +0.0},
    {"mu = -0, x > 0: t = +inf", 1.0, -0.0, -kInf, kInf},
    {"mu = +0, x = +0: 0/0", +0.0, +0.0, kNaN, kNaN},
    {"mu = +0, x = -0: 0/0", -0.0, +0.0, kNaN, kNaN},
    {"mu = +inf, finite x: t = -0", 1.0, kInf, +0.0, 1.0},
    {"mu = +inf, huge x: t = -0", kMax, kInf, +0.0, 1.0},
    {"mu = -inf, finite x: t = +0", 1.0, -kInf, -0.0, 1.0},
    {"NaN mu", 1.0, kNaN, kNaN, kNaN},
    {"NaN mu, x = 0", +0.0, kNaN, kNaN, kNaN},
    {"quotient overflows to -inf", kMax, kMinNormal, 1.0, +0.0},
    {"quotient underflows to -0: P = +0, Q = 1", kMinSubnormal, 2.0, +0.0, 1.0},

    // Tails at the ends of the range.
    {"e^-800 underflows: Q = +0, P = 1", 800.0, 1.0, 1.0, +0.0},
    {"e^-746 is below half the smallest subnormal", 746.0, 1.0, 1.0, +0.0},
    {"mu < 0: e^710 overflows", 710.0, -1.0, -kInf, kInf},
    {"mu < 0: e^1000 overflows", 1000.0, -1.0, -kInf, kInf},

    // Tiny x/mu: expm1, not 1 - exp, keeps P = x/mu to the last bit.
    {"x = 1e-20", 1e-20, 1.0, 1e-20, 1.0},
    {"x = smallest normal", kMinNormal, 1.0, kMinNormal, 1.0},
    {"x = smallest subnormal", kMinSubnormal, 1.0, kMinSubnormal, 1.0},
};

class ExactValues : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactValues, LowerTail) {
  const ExactCase& c = GetParam();
  const double got = vmq_cdf_exponential_P(c.x, c.mu);
  EXPECT_TRUE(same_value(got, c.P)) << "P got " << hex(got) << ", want " << hex(c.P);
}

TEST_P(ExactValues, UpperTail) {
  const ExactCase& c = GetParam();
  const double got = vmq_cdf_exponential_Q(c.x, c.mu);
  EXPECT_TRUE(same_value(got, c.Q)) << "Q got " << hex(got) << ", want " << hex(c.Q);
}

INSTANTIATE_TEST_SUITE_P(Table, ExactValues, ::testing::ValuesIn(kExactCases),
                         [](const ::testing::TestParamInfo<ExactCase>& param_info) {
                           return vmq_test::test_name(param_info.param.why);
                         });

// Past the sign test the result depends on x and mu only through the
// rounded quotient: x = mu gives t = -1 exactly for every finite nonzero mu,
// so every such pair must give the same bits as (1, 1).
TEST(QuotientOnly, EqualXAndMeanGiveTheSameBits) {
  const double P1 = vmq_cdf_exponential_P(1.0, 1.0);
  const double Q1 = vmq_cdf_exponential_Q(1.0, 1.0);
  const double means[] = {2.0, 3.0, 0.1, 1e-300, kMinNormal, kMinSubnormal, 1e300, kMax};
  for (const double mu : means) {
    EXPECT_TRUE(same_value(vmq_cdf_exponential_P(mu, mu), P1)) << "mu=" << hex(mu);
    EXPECT_TRUE(same_value(vmq_cdf_exponential_Q(mu, mu), Q1)) << "mu=" << hex(mu);
  }
}

}  // namespace
