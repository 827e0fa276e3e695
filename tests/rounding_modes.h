// SPDX-License-Identifier: MIT
//
// The IEEE rounding modes, for tests that run once in each.

#ifndef VMQ_TESTS_ROUNDING_MODES_H
#define VMQ_TESTS_ROUNDING_MODES_H

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "reference.h"

namespace vmq_test {

struct RoundingMode {
  const char* name;
  int mode;      // FE_*, or -1 where fenv.h does not define it
  bool defined;  // whether fenv.h defines it
};

// All four on every platform, so that every target runs the same tests: a
// mode that fenv.h does not define (WebAssembly has round-to-nearest
// alone), or that fesetround refuses, is skipped, saying so.
inline const RoundingMode kRoundingModes[] = {
    {"ToNearest", FE_TONEAREST, true},
#ifdef FE_UPWARD
    {"Upward", FE_UPWARD, true},
#else
    {"Upward", -1, false},
#endif
#ifdef FE_DOWNWARD
    {"Downward", FE_DOWNWARD, true},
#else
    {"Downward", -1, false},
#endif
#ifdef FE_TOWARDZERO
    {"TowardZero", FE_TOWARDZERO, true},
#else
    {"TowardZero", -1, false},
#endif
};

// A test that runs in its parameter's rounding mode, and leaves
// round-to-nearest behind.
class InRoundingMode : public ::testing::TestWithParam<RoundingMode> {
 protected:
  void SetUp() override {
    if (!GetParam().defined) {
      GTEST_SKIP() << "this platform's fenv.h has no " << GetParam().name << " mode";
    }
    if (std::fesetround(GetParam().mode) != 0) {
      GTEST_SKIP() << "this platform's fesetround refuses " << GetParam().name;
    }
  }
  void TearDown() override { std::fesetround(FE_TONEAREST); }

  // The mode the test asked for, for the reference (reference.h).
  static vmq_ref_rounding rounding() { return vmq_ref_rounding_of(GetParam().mode); }

  // The library leaves the caller's rounding mode as it found it: checked
  // after every call, since a library that set its own mode would also
  // take every later reference with it.
  static ::testing::AssertionResult mode_unchanged(const std::string& after) {
    const int now = std::fegetround();
    if (now == GetParam().mode) {
      return ::testing::AssertionSuccess();
    }
    std::fesetround(GetParam().mode);
    return ::testing::AssertionFailure() << "the rounding mode was " << GetParam().name
                                         << " before " << after << " and is " << now << " after";
  }
};

inline std::string rounding_mode_name(const ::testing::TestParamInfo<RoundingMode>& info) {
  return info.param.name;
}

}  // namespace vmq_test

#endif  // VMQ_TESTS_ROUNDING_MODES_H
