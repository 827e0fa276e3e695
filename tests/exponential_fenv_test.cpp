// SPDX-License-Identifier: MIT
//
// Floating-point status flags and errno: the functions neither raise, clear
// nor read them themselves; what the division and libm raise reaches the
// caller.

#include <vmq/cdf/exponential.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "float_bits.h"
#include "reference.h"

namespace {

using vmq_test::hex;
using vmq_test::kInf;
using vmq_test::kNaN;

using Tail = double (*)(double, double);

// Each tail beside the libm function it calls, so that a test can compare
// the library with the contract's own steps on this platform: what libm
// raises or sets differs between C libraries (MinGW's exp(1000) raises no
// overflow flag; glibc's does), and the library only passes it on.
struct Tails {
  const char* name;
  Tail fn;
  double (*libm_step)(double t);
};

double lower_tail_step(double t) { return -std::expm1(t); }
double upper_tail_step(double t) { return std::exp(t); }

const Tails kTails[] = {{"P", vmq_cdf_exponential_P, lower_tail_step},
                        {"Q", vmq_cdf_exponential_Q, upper_tail_step}};

// A platform without floating-point exception flags (WebAssembly, whose
// fenv.h defines none) has none for the library to pass on; a target whose
// division is done in software (soft-float armel, as the target table
// declares it: VMQ_TEST_SOFTWARE_DIVISION) has division that raises none.
// Every target has the same tests; where one cannot run, it says why.
#if !defined(VMQ_TEST_SOFTWARE_DIVISION)
#error "the build defines VMQ_TEST_SOFTWARE_DIVISION (0 or 1) from the target table"
#endif
#if defined(FE_DIVBYZERO) && defined(FE_INEXACT) && defined(FE_INVALID) && defined(FE_OVERFLOW) && \
    defined(FE_UNDERFLOW)
#define VMQ_TEST_HAVE_FLAGS 1
#else
#define VMQ_TEST_HAVE_FLAGS 0
#endif
[[maybe_unused]] constexpr const char* kNoFlags =
    "this platform's fenv.h defines no floating-point exception flags";
[[maybe_unused]] constexpr const char* kSoftwareDivision =
    "the target table declares this target's division software, which raises no flag";

// Flags by name, as fenv.h spells them ("FE_INVALID|FE_INEXACT", "none"),
// for the messages: which bit is which differs between targets.
[[maybe_unused]] std::string flag_names(int flags) {
  std::string names;
#if VMQ_TEST_HAVE_FLAGS
  const struct {
    int flag;
    const char* name;
  } kNames[] = {{FE_INVALID, "FE_INVALID"},
                {FE_DIVBYZERO, "FE_DIVBYZERO"},
                {FE_OVERFLOW, "FE_OVERFLOW"},
                {FE_UNDERFLOW, "FE_UNDERFLOW"},
                {FE_INEXACT, "FE_INEXACT"}};
  for (const auto& n : kNames) {
    if ((flags & n.flag) != 0) {
      names += (names.empty() ? "" : "|") + std::string(n.name);
      flags &= ~n.flag;
    }
  }
#endif
  if (flags != 0) {
    names += (names.empty() ? "" : "|") + std::string("unknown bits ") + std::to_string(flags);
  }
  return names.empty() ? "none" : names;
}

#if VMQ_TEST_HAVE_FLAGS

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

// FE_* bits for reference.h's IEEE flags.
int fe_flags(int ref_flags) {
  int fe = 0;
  const struct {
    int ref;
    int fe;
  } kFlags[] = {{vmq_ref_invalid, FE_INVALID},
                {vmq_ref_divbyzero, FE_DIVBYZERO},
                {vmq_ref_overflow, FE_OVERFLOW},
                {vmq_ref_underflow, FE_UNDERFLOW},
                {vmq_ref_inexact, FE_INEXACT}};
  for (const auto& f : kFlags) {
    fe |= (ref_flags & f.ref) != 0 ? f.fe : 0;
  }
  return fe;
}

// The flags the contract has a call raise, from the contract and not from
// code this compiler built (a compiler that gets the flags of a comparison
// or a division wrong would get them wrong on both sides): nothing for a
// negative x, nor for a quiet NaN x (the sign test is quiet, the division
// of a quiet NaN raises nothing, and neither do IEEE's exp and expm1 of
// it), both decided from the bits; else the division's flags by IEEE's
// rules (reference.h, in integers) and what this platform's libm raises at
// that exact quotient, called directly: libm is the one component whose
// flags the contract passes through as they come.
int flags_raised_by_contract(const Tails& tail, double x, double mu) {
  const std::uint64_t bits = vmq_test::bits_of(x);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  const bool is_nan = magnitude > vmq_test::bits_of(kInf);
  const bool negative = (bits >> 63) != 0 && !is_nan && magnitude != 0;
  if (negative || (is_nan && !vmq_ref_is_signaling_nan(x) && !vmq_ref_is_signaling_nan(mu))) {
    return 0;
  }
  const int division = fe_flags(vmq_ref_quotient_flags(x, mu, vmq_ref_to_nearest));
  volatile double t = vmq_ref_quotient(x, mu, vmq_ref_to_nearest);
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile double result = tail.libm_step(t);
  static_cast<void>(result);
  return division | std::fetestexcept(FE_ALL_EXCEPT);
}

// The flags this platform's division raises for (-x)/mu: a software
// division (armel) raises none, and the library can only pass on what its
// division raises. (Unused where the division is software.)
[[maybe_unused]] int flags_raised_by_division(double x, double mu) {
  volatile double vx = x;
  volatile double vmu = mu;
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile double t = -vx / vmu;
  static_cast<void>(t);
  return std::fetestexcept(FE_ALL_EXCEPT);
}

struct FlagCase {
  const char* why;
  double x;
  double mu;
  int division_raises;  // what IEEE division itself must raise
};

const FlagCase kFlagCases[] = {
    {"x/0 divides by zero", 1.0, +0.0, FE_DIVBYZERO},
    {"0/0 is invalid", +0.0, +0.0, FE_INVALID},
    {"inf/inf is invalid", kInf, kInf, FE_INVALID},
    {"e^1000 overflows in libm (mu < 0)", 1000.0, -1.0, 0},
    {"e^-800 underflows in libm", 800.0, 1.0, 0},
    {"inexact quotient", 1.0, 3.0, FE_INEXACT},
    // A quiet NaN travels through the quiet comparison, the sign flip and
    // the division without raising invalid; an ordinary "<" would.
    {"quiet NaN x", kNaN, 1.0, 0},
    {"quiet NaN mu", 1.0, kNaN, 0},
    // The constant path raises nothing at all, whatever mu is.
    {"negative x, NaN mu", -1.0, kNaN, 0},
    {"negative x, mu = 0", -1.0, +0.0, 0},
    {"x = +0", +0.0, 1.0, 0},
    {"x = -0", -0.0, 1.0, 0},
    {"x = +inf", kInf, 1.0, 0},
};

#endif

// The division the library and these tests are compiled with raises inexact
// for an inexact quotient, as IEEE 754 says. Alpha's default (-mieee) does
// not; the build adds -mieee-with-inexact there.
TEST(FloatingPointFlags, InexactQuotientRaisesInexact) {
#if !VMQ_TEST_HAVE_FLAGS
  GTEST_SKIP() << kNoFlags;
#elif VMQ_TEST_SOFTWARE_DIVISION
  GTEST_SKIP() << kSoftwareDivision;
#else
  EXPECT_NE(flags_raised_by_division(1.0, +0.0) & FE_DIVBYZERO, 0)
      << "1/0 raised no divide-by-zero: is this target's division software, undeclared?";
  EXPECT_NE(flags_raised_by_division(1.0, 3.0) & FE_INEXACT, 0)
      << "1/3 raised no inexact: the division is compiled without inexact (Alpha: "
         "-mieee-with-inexact)";
#endif
}

// The library raises exactly what the contract says: its division's flags
// by IEEE's rules and its libm call's, no flag of its own (a quiet NaN x
// raises nothing at all), none lost. Where the platform's division raises
// IEEE's flags, the cases also check that they are raised at all.
TEST(FloatingPointFlags, ExactlyWhatTheDivisionAndLibmRaise) {
#if !VMQ_TEST_HAVE_FLAGS
  GTEST_SKIP() << kNoFlags;
#else
  constexpr bool division_raises_ieee_flags = VMQ_TEST_SOFTWARE_DIVISION == 0;
  if (!division_raises_ieee_flags) {
    std::printf("  %s: the library's flags are compared with libm's only\n", kSoftwareDivision);
  }
  for (const Tails& tail : kTails) {
    for (const FlagCase& c : kFlagCases) {
      const int raised = flags_raised_by(tail.fn, c.x, c.mu);
      const int expected = flags_raised_by_contract(tail, c.x, c.mu);
      EXPECT_EQ(raised, expected) << tail.name << ", " << c.why << ": x=" << hex(c.x)
                                  << " mu=" << hex(c.mu) << " raised " << flag_names(raised)
                                  << ", the contract: " << flag_names(expected)
                                  << " (IEEE division's and libm's at the quotient)";
      if (!division_raises_ieee_flags) {
        continue;
      }
      EXPECT_EQ(raised & c.division_raises, c.division_raises)
          << tail.name << ", " << c.why << ": x=" << hex(c.x) << " mu=" << hex(c.mu) << " raised "
          << flag_names(raised) << ", not " << flag_names(c.division_raises);
    }
  }
#endif
}

// Flags raised before a call are still raised after it, on every path.
TEST(FloatingPointFlags, EarlierFlagsAreNotCleared) {
#if !VMQ_TEST_HAVE_FLAGS
  GTEST_SKIP() << kNoFlags;
#elif VMQ_TEST_SOFTWARE_DIVISION
  GTEST_SKIP() << kSoftwareDivision << ", and has no flags to hold";
#else
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_ALL_EXCEPT);
  const int held = std::fetestexcept(FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
  ASSERT_EQ(held, FE_ALL_EXCEPT) << "this platform holds " << flag_names(held) << " of the flags "
                                 << "a program raises: is its division software, undeclared in "
                                 << "the target table?";
  const double inputs[][2] = {{-1.0, 1.0}, {0.5, 1.0}, {+0.0, 1.0}, {kNaN, 1.0}, {800.0, 1.0}};
  for (const Tails& tail : kTails) {
    for (const auto& in : inputs) {
      volatile double vx = in[0];
      volatile double vmu = in[1];
      std::feclearexcept(FE_ALL_EXCEPT);
      std::feraiseexcept(FE_ALL_EXCEPT);
      volatile double result = tail.fn(vx, vmu);
      static_cast<void>(result);
      const int still = std::fetestexcept(FE_ALL_EXCEPT);
      EXPECT_EQ(still, FE_ALL_EXCEPT)
          << tail.name << " x=" << hex(in[0]) << " mu=" << hex(in[1]) << ": the call cleared "
          << flag_names(FE_ALL_EXCEPT & ~still);
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
#endif
}

// errno belongs to the caller and to libm: after a call it is what the
// contract's own steps leave (libm may set ERANGE; glibc on overflow or
// underflow to zero, MinGW also for exp(+-inf)), and nothing clears it.
TEST(Errno, ExactlyWhatLibmSets) {
  const int sentinel = EDOM;
  const double inputs[][2] = {{-1.0, kNaN}, {+0.0, 1.0},    {-0.0, 1.0}, {0.5, 2.0},
                              {kNaN, 1.0},  {1.0, kNaN},    {kInf, 1.0}, {1.0, +0.0},
                              {800.0, 1.0}, {1000.0, -1.0}, {kInf, -1.0}};
  for (const Tails& tail : kTails) {
    for (const auto& in : inputs) {
      volatile double vx = in[0];
      volatile double vmu = in[1];
      errno = sentinel;
      if (!std::isless(vx, 0.0)) {
        volatile double t = -vx / vmu;
        volatile double step = tail.libm_step(t);
        static_cast<void>(step);
      }
      const int expected = errno;
      errno = sentinel;
      volatile double result = tail.fn(vx, vmu);
      static_cast<void>(result);
      EXPECT_EQ(errno, expected) << tail.name << " x=" << hex(in[0]) << " mu=" << hex(in[1]);
    }
  }
}

}  // namespace
