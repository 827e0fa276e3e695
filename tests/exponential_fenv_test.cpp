// SPDX-License-Identifier: MIT
//
// Floating-point status flags and errno: the functions neither raise, clear
// nor read them themselves; what the division and libm raise reaches the
// caller.

#include <vmq/cdf/exponential.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>

#include "float_bits.h"

namespace {

using vmq_test::hex;
using vmq_test::kInf;
using vmq_test::kNaN;

using Tail = double (*)(double, double);

struct Tails {
  const char* name;
  Tail fn;
};

const Tails kTails[] = {{"P", vmq_cdf_exponential_P}, {"Q", vmq_cdf_exponential_Q}};

// Calls tail(x, mu) with all flags clear and returns the flags raised.
int flags_raised_by(Tail tail, double x, double mu) {
  // volatile keeps the compiler from folding or moving the call around the
  // flag accesses.
  volatile double vx = x;
  volatile double vmu = mu;
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile double result = tail(vx, vmu);
  static_cast<void>(result);
  return std::fetestexcept(FE_ALL_EXCEPT);
}

struct FlagCase {
  const char* why;
  double x;
  double mu;
  int must_raise;      // flags that must be raised
  int must_not_raise;  // flags that must stay clear
};

const FlagCase kFlagCases[] = {
    {"x/0 divides by zero", 1.0, +0.0, FE_DIVBYZERO, FE_INVALID},
    {"0/0 is invalid", +0.0, +0.0, FE_INVALID, FE_DIVBYZERO},
    {"inf/inf is invalid", kInf, kInf, FE_INVALID, FE_DIVBYZERO},
    {"e^1000 overflows (mu < 0)", 1000.0, -1.0, FE_OVERFLOW, FE_INVALID | FE_DIVBYZERO},
    // A quiet NaN travels through the quiet comparison, the sign flip, the
    // division and libm without raising invalid; an ordinary "<" would.
    {"quiet NaN x", kNaN, 1.0, 0, FE_ALL_EXCEPT},
    {"quiet NaN mu", 1.0, kNaN, 0, FE_ALL_EXCEPT},
    // The constant path and exact results raise nothing at all.
    {"negative x, NaN mu", -1.0, kNaN, 0, FE_ALL_EXCEPT},
    {"negative x, mu = 0", -1.0, +0.0, 0, FE_ALL_EXCEPT},
    {"x = +0", +0.0, 1.0, 0, FE_ALL_EXCEPT},
    {"x = -0", -0.0, 1.0, 0, FE_ALL_EXCEPT},
    {"x = +inf", kInf, 1.0, 0, FE_ALL_EXCEPT},
};

TEST(FloatingPointFlags, DivisionAndLibmFlagsReachTheCaller) {
  for (const Tails& tail : kTails) {
    for (const FlagCase& c : kFlagCases) {
      const int raised = flags_raised_by(tail.fn, c.x, c.mu);
      EXPECT_EQ(raised & c.must_raise, c.must_raise)
          << tail.name << ", " << c.why << ": x=" << hex(c.x) << " mu=" << hex(c.mu) << " raised 0x"
          << std::hex << raised;
      EXPECT_EQ(raised & c.must_not_raise, 0)
          << tail.name << ", " << c.why << ": x=" << hex(c.x) << " mu=" << hex(c.mu) << " raised 0x"
          << std::hex << raised;
    }
  }
}

// e^-800 underflows to zero inside exp (Q) and leaves expm1 at -1 (P).
TEST(FloatingPointFlags, UnderflowInExpReachesTheCaller) {
  EXPECT_NE(flags_raised_by(vmq_cdf_exponential_Q, 800.0, 1.0) & FE_UNDERFLOW, 0);
}

// Flags raised before a call are still raised after it, on every path.
TEST(FloatingPointFlags, EarlierFlagsAreNotCleared) {
  const double inputs[][2] = {{-1.0, 1.0}, {0.5, 1.0}, {+0.0, 1.0}, {kNaN, 1.0}, {800.0, 1.0}};
  for (const Tails& tail : kTails) {
    for (const auto& in : inputs) {
      volatile double vx = in[0];
      volatile double vmu = in[1];
      std::feclearexcept(FE_ALL_EXCEPT);
      std::feraiseexcept(FE_ALL_EXCEPT);
      volatile double result = tail.fn(vx, vmu);
      static_cast<void>(result);
      EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_ALL_EXCEPT)
          << tail.name << " x=" << hex(in[0]) << " mu=" << hex(in[1]);
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

// errno belongs to the caller: only libm may set it (ERANGE on overflow or
// underflow to zero), and nothing clears it.
TEST(Errno, LeftToLibm) {
  const int sentinel = EDOM;
  const double untouched[][2] = {{-1.0, kNaN}, {+0.0, 1.0}, {-0.0, 1.0}, {0.5, 2.0},
                                 {kNaN, 1.0},  {1.0, kNaN}, {kInf, 1.0}, {1.0, +0.0}};
  for (const Tails& tail : kTails) {
    for (const auto& in : untouched) {
      errno = sentinel;
      volatile double result = tail.fn(in[0], in[1]);
      static_cast<void>(result);
      EXPECT_EQ(errno, sentinel) << tail.name << " x=" << hex(in[0]) << " mu=" << hex(in[1]);
    }
    errno = sentinel;
    volatile double overflow = tail.fn(1000.0, -1.0);
    static_cast<void>(overflow);
    EXPECT_TRUE(errno == sentinel || errno == ERANGE) << tail.name << " errno=" << errno;
  }
}

}  // namespace
