// SPDX-License-Identifier: MIT
//
// Accuracy against reference values computed at 256 bits and rounded once
// (tests/oracle/generate_exponential_oracle.py): each tail must be within
// 1 ULP of the correctly rounded tail at the rounded quotient t = (-x)/mu.

#include <vmq/cdf/exponential.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "float_bits.h"
#include "oracle_cases.h"

namespace {

using vmq_test::hex;
using vmq_test::kMinOracleCases;
using vmq_test::OracleCase;
using vmq_test::ulp_distance;

class OracleTest : public ::testing::Test {
 protected:
  // Every test refuses a missing or truncated table rather than passing on it.
  void SetUp() override {
    ASSERT_GE(cases().size(), kMinOracleCases)
        << "oracle file missing or truncated: " << VMQ_ORACLE_FILE;
  }

  static const std::vector<OracleCase>& cases() { return vmq_test::oracle_cases(); }

  // Checks one tail over every case, reports the worst error per regime.
  template <typename Tail, typename Want>
  static void check_tail(const char* name, Tail tail, Want want) {
    std::map<std::string, std::uint64_t> worst;
    for (const OracleCase& c : cases()) {
      const double got = tail(c.x, c.mu);
      const double expected = want(c);
      const std::uint64_t ulps = ulp_distance(got, expected);
      std::uint64_t& w = worst[c.regime];
      w = ulps > w ? ulps : w;
      EXPECT_LE(ulps, 1U) << name << " [" << c.regime << "] x=" << hex(c.x) << " mu=" << hex(c.mu)
                          << ": got " << hex(got) << ", want " << hex(expected);
    }
    std::uint64_t overall = 0;
    for (const auto& entry : worst) {
      std::printf("  %s %-18s max %llu ulp\n", name, entry.first.c_str(),
                  static_cast<unsigned long long>(entry.second));
      overall = entry.second > overall ? entry.second : overall;
    }
    // In the --gtest_output report, which the cross-architecture matrix reads.
    RecordProperty("max_ulp", std::to_string(overall));
  }
};

TEST_F(OracleTest, LowerTailWithinOneUlp) {
  check_tail("P", vmq_cdf_exponential_P, [](const OracleCase& c) { return c.P; });
}

TEST_F(OracleTest, UpperTailWithinOneUlp) {
  check_tail("Q", vmq_cdf_exponential_Q, [](const OracleCase& c) { return c.Q; });
}

// For mu > 0 the tails are complementary probabilities: a sign or formula
// slip in one of them shows here even where both look plausible alone.
TEST_F(OracleTest, TailsSumToOne) {
  for (const OracleCase& c : cases()) {
    if (c.mu <= 0) {
      continue;
    }
    const double P = vmq_cdf_exponential_P(c.x, c.mu);
    const double Q = vmq_cdf_exponential_Q(c.x, c.mu);
    EXPECT_LE(ulp_distance(P + Q, 1.0), 2U)
        << "x=" << hex(c.x) << " mu=" << hex(c.mu) << ": P=" << hex(P) << " Q=" << hex(Q);
  }
}

}  // namespace
