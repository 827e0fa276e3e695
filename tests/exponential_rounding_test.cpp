// SPDX-License-Identifier: MIT
//
// Rounding modes: in each IEEE mode the quotient (-x)/mu is rounded in that
// mode, and each tail is exactly what the platform's expm1 or exp gives at
// it. Rounding -(x/mu) instead gives a different quotient in the directed
// modes, and a double-rounded x87 quotient a different one in
// round-to-nearest. The expected quotient is worked out in integers, in the
// mode the test set (reference.h), so a test built with x87 arithmetic does
// not share the library's double rounding, and a library that changes the
// mode cannot take the reference with it; every call must also leave the
// mode as it was.

#include <vmq/cdf/exponential.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>

#include "float_bits.h"
#include "oracle_cases.h"
#include "reference.h"
#include "rounding_modes.h"

namespace {

using vmq_test::hex;
using vmq_test::same_value;

// Inputs whose quotient is inexact and rounds differently in each mode.
const double kInexactQuotients[][2] = {
    {1.0, 3.0}, {2.0, 3.0}, {0.1, 0.3}, {1.0, 0.7}, {700.0, 0.9999}, {1e-300, 3.0}, {5.0, -3.0},
};

class RoundingModes : public vmq_test::InRoundingMode {
 protected:
  void SetUp() override {
    ASSERT_GE(vmq_test::oracle_cases().size(), vmq_test::kMinOracleCases)
        << "oracle file missing or truncated: " << VMQ_ORACLE_FILE;
    InRoundingMode::SetUp();
  }

  static void expect_contract(double x, double mu, const std::string& where) {
    const double want_P = vmq_ref_lower_tail(x, mu, rounding());
    const double want_Q = vmq_ref_upper_tail(x, mu, rounding());
    const double P = vmq_cdf_exponential_P(x, mu);
    EXPECT_TRUE(mode_unchanged("P(" + hex(x) + ", " + hex(mu) + ")"));
    const double Q = vmq_cdf_exponential_Q(x, mu);
    EXPECT_TRUE(mode_unchanged("Q(" + hex(x) + ", " + hex(mu) + ")"));
    EXPECT_TRUE(same_value(P, want_P))
        << GetParam().name << ", " << where << ": x=" << hex(x) << " mu=" << hex(mu) << ": P got "
        << hex(P) << ", want " << hex(want_P);
    EXPECT_TRUE(same_value(Q, want_Q))
        << GetParam().name << ", " << where << ": x=" << hex(x) << " mu=" << hex(mu) << ": Q got "
        << hex(Q) << ", want " << hex(want_Q);
  }
};

TEST_P(RoundingModes, InexactQuotientsRoundInTheCurrentMode) {
  for (const auto& in : kInexactQuotients) {
    expect_contract(in[0], in[1], "inexact quotient");
  }
}

TEST_P(RoundingModes, OracleInputsMatchLibmAtTheRoundedQuotient) {
  for (const vmq_test::OracleCase& c : vmq_test::oracle_cases()) {
    expect_contract(c.x, c.mu, c.regime);
  }
}

INSTANTIATE_TEST_SUITE_P(Ieee, RoundingModes, ::testing::ValuesIn(vmq_test::kRoundingModes),
                         vmq_test::rounding_mode_name);

}  // namespace
