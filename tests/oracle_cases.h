// SPDX-License-Identifier: MIT
//
// The committed reference table (tests/oracle/exponential_oracle.txt):
// one line per input, "regime x mu P Q" in hex-float, P and Q correctly
// rounded at the rounded quotient t = (-x)/mu.

#ifndef VMQ_TESTS_ORACLE_CASES_H
#define VMQ_TESTS_ORACLE_CASES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef VMQ_ORACLE_FILE
#error "VMQ_ORACLE_FILE must name the reference data file"
#endif

namespace vmq_test {

struct OracleCase {
  std::string regime;
  double x;
  double mu;
  double P;
  double Q;
};

// The generator writes about 2,900 cases; a table much shorter was cut
// off or is the wrong file, and tests over it would pass on too little.
constexpr std::size_t kMinOracleCases = 2500;

inline double parse_oracle_double(const std::string& text) {
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') {
    ADD_FAILURE() << "malformed number in oracle file: " << text;
  }
  return d;
}

inline std::vector<OracleCase> load_oracle_file() {
  std::ifstream in(VMQ_ORACLE_FILE);
  std::vector<OracleCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream fields(line);
    std::string regime, x, mu, P, Q;
    if (!(fields >> regime >> x >> mu >> P >> Q)) {
      ADD_FAILURE() << "malformed oracle line: " << line;
      continue;
    }
    cases.push_back({regime, parse_oracle_double(x), parse_oracle_double(mu),
                     parse_oracle_double(P), parse_oracle_double(Q)});
  }
  return cases;
}

// Every case of the table, loaded once; the caller checks the size.
inline const std::vector<OracleCase>& oracle_cases() {
  static const std::vector<OracleCase> all = load_oracle_file();
  return all;
}

}  // namespace vmq_test

#endif  // VMQ_TESTS_ORACLE_CASES_H
