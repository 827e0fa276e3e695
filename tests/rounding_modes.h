// SPDX-License-Identifier: MIT
//
// The IEEE rounding modes, for tests that run once in each.

#ifndef VMQ_TESTS_ROUNDING_MODES_H
#define VMQ_TESTS_ROUNDING_MODES_H

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

namespace vmq_test {

struct RoundingMode {
  const char* name;
  int mode;
};

// A mode that fenv.h does not define is left out (and stays untested);
// one that it defines but fesetround refuses is skipped, saying so.
inline const RoundingMode kRoundingModes[] = {{"ToNearest", FE_TONEAREST},
#ifdef FE_UPWARD
                                              {"Upward", FE_UPWARD},
#endif
#ifdef FE_DOWNWARD
                                              {"Downward", FE_DOWNWARD},
#endif
#ifdef FE_TOWARDZERO
                                              {"TowardZero", FE_TOWARDZERO}
#endif
};

// A test that runs in its parameter's rounding mode, and leaves
// round-to-nearest behind.
class InRoundingMode : public ::testing::TestWithParam<RoundingMode> {
 protected:
  void SetUp() override {
    if (std::fesetround(GetParam().mode) != 0) {
      GTEST_SKIP() << "this platform's fesetround refuses " << GetParam().name;
    }
  }
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

inline std::string rounding_mode_name(const ::testing::TestParamInfo<RoundingMode>& info) {
  return info.param.name;
}

}  // namespace vmq_test

#endif  // VMQ_TESTS_ROUNDING_MODES_H
