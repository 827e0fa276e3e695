// SPDX-License-Identifier: MIT
//
// Helpers for comparing doubles by their bits and in units in the last place.

#ifndef VMQ_TESTS_FLOAT_BITS_H
#define VMQ_TESTS_FLOAT_BITS_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace vmq_test {

inline std::uint64_t bits_of(double d) {
  std::uint64_t u = 0;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

inline double from_bits(std::uint64_t u) {
  double d = 0;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// "0x1.8p+1 (0x4008000000000000)": the value in hex-float and its raw bits.
inline std::string hex(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a (0x%016llx)", d, static_cast<unsigned long long>(bits_of(d)));
  return buf;
}

// Same value, same sign of zero; any NaN matches any NaN.
inline bool same_value(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  return bits_of(a) == bits_of(b);
}

// Maps doubles onto integers in their order, so that neighbouring doubles
// differ by one (+0 and -0 both map to 0).
inline std::int64_t ordinal(double d) {
  const auto u = static_cast<std::int64_t>(bits_of(d) & 0x7fffffffffffffffULL);
  return std::signbit(d) ? -u : u;
}

// The inverse of ordinal (0 gives +0).
inline double from_ordinal(std::int64_t i) {
  const double magnitude = from_bits(static_cast<std::uint64_t>(i < 0 ? -i : i));
  return i < 0 ? -magnitude : magnitude;
}

// Distance in ULPs between two non-NaN doubles; infinities count as the
// neighbours of the largest finite values.
inline std::uint64_t ulp_distance(double a, double b) {
  const std::int64_t ia = ordinal(a);
  const std::int64_t ib = ordinal(b);
  return ia > ib ? static_cast<std::uint64_t>(ia - ib) : static_cast<std::uint64_t>(ib - ia);
}

// A readable GoogleTest name from a case's reason: letters and digits kept,
// signs and comparisons spelt out, every other run of characters one underscore
// ("x = -inf, mu = +0" -> "x_minus_inf_mu_plus_0").
inline std::string test_name(const char* why) {
  std::string name;
  bool gap = false;
  const auto add_word = [&](const std::string& word) {
    if (gap && !name.empty()) {
      name += '_';
    }
    name += word;
    gap = false;
  };
  for (const char* p = why; *p != '\0'; ++p) {
    const char c = *p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      add_word(std::string(1, c));
    } else if (c == '-' || c == '+' || c == '<' || c == '>') {
      gap = true;
      add_word(c == '-' ? "minus" : c == '+' ? "plus" : c == '<' ? "below" : "above");
      gap = true;
    } else {
      gap = true;
    }
  }
  return name;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();
constexpr double kMinNormal = std::numeric_limits<double>::min();
constexpr double kMax = std::numeric_limits<double>::max();

}  // namespace vmq_test

#endif  // VMQ_TESTS_FLOAT_BITS_H
