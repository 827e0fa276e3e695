// SPDX-License-Identifier: MIT
//
// The header is the contract: its table of exact results and its table of
// thresholds are read from exponential.h itself and every row is checked
// against the library, bit for bit. The README and the man page may only
// state thresholds that the header has.

#include <vmq/cdf/exponential.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "float_bits.h"
#include "rounding_modes.h"

#if !defined(VMQ_HEADER_FILE) || !defined(VMQ_README_FILE) || !defined(VMQ_MAN_PAGE_FILE)
#error "VMQ_HEADER_FILE, VMQ_README_FILE and VMQ_MAN_PAGE_FILE must name the documents"
#endif

namespace {

using vmq_test::bits_of;
using vmq_test::hex;
using vmq_test::kInf;
using vmq_test::kMax;
using vmq_test::kMinNormal;
using vmq_test::kMinSubnormal;
using vmq_test::kNaN;
using vmq_test::same_value;

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return "";
  }
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::vector<std::string> split_columns(const std::string& row) {
  std::vector<std::string> cells;
  std::string::size_type start = 0;
  for (;;) {
    const auto bar = row.find('|', start);
    cells.push_back(trim(row.substr(start, bar == std::string::npos ? bar : bar - start)));
    if (bar == std::string::npos) {
      return cells;
    }
    start = bar + 1;
  }
}

// The rows of the first table in the header comment after the line that
// contains `title`: the lines with `columns` cells, without the line of
// column names and the rule of dashes under it. The table ends at the
// first line that is neither.
std::vector<std::vector<std::string>> header_table(const std::string& title, std::size_t columns) {
  std::istringstream header(read_file(VMQ_HEADER_FILE));
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool after_title = false;
  bool in_table = false;
  while (std::getline(header, line)) {
    if (!after_title) {
      after_title = line.find(title) != std::string::npos;
      continue;
    }
    const std::string body = line.size() > 2 && line.compare(0, 2, " *") == 0 ? line.substr(2) : "";
    const bool rule = !trim(body).empty() && body.find_first_not_of(" -+") == std::string::npos;
    const std::vector<std::string> cells = split_columns(body);
    if (rule || cells.size() != columns) {
      if (in_table && !rule) {
        break;
      }
      continue;
    }
    if (in_table) {
      rows.push_back(cells);
    }
    in_table = true;  // the first row names the columns
  }
  return rows;
}

// The doubles a class of the exact-results table stands for, or nothing
// for a word the table should not use.
std::vector<double> class_members(const std::string& word) {
  const std::vector<double> finite_positive = {kMinSubnormal, kMinNormal, 0.1, 1.0,
                                               3.0,           1e300,      kMax};
  std::vector<double> positive = finite_positive;
  positive.push_back(kInf);
  const auto negated = [](std::vector<double> v) {
    for (double& d : v) {
      d = -d;
    }
    return v;
  };
  if (word == "> 0") {
    return positive;
  }
  if (word == "finite > 0") {
    return finite_positive;
  }
  if (word == "< 0") {
    return negated(positive);
  }
  if (word == "finite < 0") {
    return negated(finite_positive);
  }
  if (word == ">= 0") {
    std::vector<double> v = {+0.0, -0.0};
    v.insert(v.end(), positive.begin(), positive.end());
    return v;
  }
  if (word == "any") {
    std::vector<double> v = {+0.0, -0.0, kNaN, -kNaN};
    v.insert(v.end(), positive.begin(), positive.end());
    const std::vector<double> negative = negated(positive);
    v.insert(v.end(), negative.begin(), negative.end());
    return v;
  }
  if (word == "+-0") {
    return {+0.0, -0.0};
  }
  if (word == "+-inf") {
    return {kInf, -kInf};
  }
  if (word == "+0") {
    return {+0.0};
  }
  if (word == "-0") {
    return {-0.0};
  }
  if (word == "+inf") {
    return {kInf};
  }
  if (word == "-inf") {
    return {-kInf};
  }
  if (word == "NaN") {
    return {kNaN};
  }
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (!word.empty() && *end == '\0') {
    return {value};
  }
  return {};
}

// A result of the exact-results table: one double, or nothing for a word
// the table should not use.
bool result_value(const std::string& word, double& value) {
  if (word == "P(1,1)") {
    value = vmq_cdf_exponential_P(1.0, 1.0);
    return true;
  }
  if (word == "Q(1,1)") {
    value = vmq_cdf_exponential_Q(1.0, 1.0);
    return true;
  }
  const std::vector<double> members = class_members(word);
  if (members.size() != 1) {
    return false;
  }
  value = members[0];
  return true;
}

// A row whose P is a number other than 0 or 1 (P(1e-20, 1) = 1e-20) holds
// in round-to-nearest only; the others in every mode.
bool holds_in_every_mode(const std::vector<std::string>& row) {
  double P = 0;
  return !result_value(row[2], P) || P != P || P == 0 || P == 1 || std::isinf(P) ||
         row[2].find('(') != std::string::npos;
}

// The inputs a row stands for: every pair of its classes of x and mu, or
// (mu, mu) for x = mu. Empty, with `error` set, for a class the table
// should not use.
std::vector<std::pair<double, double>> row_inputs(const std::vector<std::string>& row,
                                                  std::string& error) {
  std::vector<std::pair<double, double>> inputs;
  const std::vector<double> means = class_members(row[1]);
  const std::vector<double> xs = row[0] == "x = mu" ? means : class_members(row[0]);
  if (means.empty() || xs.empty()) {
    error =
        "unknown class of " + std::string(means.empty() ? "mu '" + row[1] : "x '" + row[0]) + "'";
    return inputs;
  }
  if (row[0] == "x = mu") {
    for (const double mu : means) {
      inputs.emplace_back(mu, mu);
    }
    return inputs;
  }
  for (const double x : xs) {
    for (const double mu : means) {
      inputs.emplace_back(x, mu);
    }
  }
  return inputs;
}

class HeaderContract : public vmq_test::InRoundingMode {};

TEST_P(HeaderContract, EveryExactResultHoldsBitForBit) {
  const bool to_nearest = GetParam().mode == FE_TONEAREST;
  const auto rows = header_table("Exact results", 5);
  // Fewer rows than this means the table was cut or no longer parses.
  ASSERT_GE(rows.size(), 15U) << "the exact-results table of " << VMQ_HEADER_FILE;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> first_row_of_pair;
  for (const auto& row : rows) {
    if (!to_nearest && !holds_in_every_mode(row)) {
      continue;
    }
    const std::string where =
        std::string(GetParam().name) + ", " + row[0] + " | " + row[1] + " (" + row[4] + ")";
    double want_P = 0;
    double want_Q = 0;
    ASSERT_TRUE(result_value(row[2], want_P)) << where << ": unknown P '" << row[2] << "'";
    ASSERT_TRUE(result_value(row[3], want_Q)) << where << ": unknown Q '" << row[3] << "'";
    std::string error;
    const auto inputs = row_inputs(row, error);
    ASSERT_FALSE(inputs.empty()) << where << ": " << error;
    for (const auto& in : inputs) {
      const double P = vmq_cdf_exponential_P(in.first, in.second);
      const double Q = vmq_cdf_exponential_Q(in.first, in.second);
      EXPECT_TRUE(same_value(P, want_P))
          << where << ": x=" << hex(in.first) << " mu=" << hex(in.second) << ": P is " << hex(P)
          << ", the header says " << row[2];
      EXPECT_TRUE(same_value(Q, want_Q))
          << where << ": x=" << hex(in.first) << " mu=" << hex(in.second) << ": Q is " << hex(Q)
          << ", the header says " << row[3];
      // Two rows that claim the same input must claim the same results.
      const auto key = std::make_pair(bits_of(in.first), bits_of(in.second));
      const std::string claim = row[2] + " " + row[3];
      const auto seen = first_row_of_pair.emplace(key, claim + " from row " + where);
      EXPECT_TRUE(seen.second || seen.first->second.compare(0, claim.size() + 1, claim + " ") == 0)
          << "rows disagree at x=" << hex(in.first) << " mu=" << hex(in.second) << ": " << where
          << " says " << claim << ", " << seen.first->second;
    }
  }
}

struct ThresholdRow {
  std::string limit;
  double r;
  std::string decimal;
  std::string about;
  std::string on;
};

bool applies_here(const std::string& on) {
#if defined(__i386__)
  return on == "32-bit x86";
#else
  return on == "all";
#endif
}

std::vector<ThresholdRow> threshold_rows() {
  std::vector<ThresholdRow> rows;
  const auto table = header_table("Thresholds", 5);
  EXPECT_GE(table.size(), 5U) << "the thresholds table of " << VMQ_HEADER_FILE;
  for (const auto& cells : table) {
    rows.push_back(
        {cells[0], std::strtod(cells[1].c_str(), nullptr), cells[2], cells[3], cells[4]});
    EXPECT_EQ(std::strtod(cells[2].c_str(), nullptr), rows.back().r)
        << cells[0] << ": the decimal " << cells[2] << " is not " << cells[1];
  }
  return rows;
}

// Where each limit is reached, on this platform: a row for this platform
// replaces the row for all of them.
std::map<std::string, ThresholdRow> thresholds_here() {
  std::map<std::string, ThresholdRow> here;
  for (const ThresholdRow& row : threshold_rows()) {
    if (row.on == "all") {
      here.emplace(row.limit, row);
    }
  }
  for (const ThresholdRow& row : threshold_rows()) {
    if (row.on != "all" && applies_here(row.on)) {
      here[row.limit] = row;
    }
  }
  return here;
}

// What each limit means for a tail: which tail, which mean, and whether a
// result has reached the limit.
struct Limit {
  bool lower_tail;
  double mu;
  bool (*reached)(double);
};

const std::map<std::string, Limit>& limits() {
  static const std::map<std::string, Limit> all = {
      {"P = 1", {true, 1.0, [](double P) { return P == 1.0; }}},
      {"Q subnormal", {false, 1.0, [](double Q) { return Q < kMinNormal; }}},
      {"Q = +0", {false, 1.0, [](double Q) { return same_value(Q, +0.0); }}},
      {"Q = +inf (mu < 0)", {false, -1.0, [](double Q) { return Q == kInf; }}},
      {"P = -inf (mu < 0)", {true, -1.0, [](double P) { return P == -kInf; }}},
  };
  return all;
}

INSTANTIATE_TEST_SUITE_P(RoundingModes, HeaderContract,
                         ::testing::ValuesIn(vmq_test::kRoundingModes),
                         vmq_test::rounding_mode_name);

TEST(HeaderThresholds, EveryThresholdIsWhereTheLimitIsFirstReached) {
  const auto here = thresholds_here();
  ASSERT_EQ(here.size(), limits().size()) << "the thresholds table of " << VMQ_HEADER_FILE;
  for (const auto& entry : here) {
    const ThresholdRow& row = entry.second;
    const auto limit = limits().find(row.limit);
    ASSERT_NE(limit, limits().end()) << "unknown limit '" << row.limit << "'";
    const Limit& l = limit->second;
    const auto tail = l.lower_tail ? vmq_cdf_exponential_P : vmq_cdf_exponential_Q;
    const double below_r = std::nextafter(row.r, 0.0);
    // mu is 1 or -1, so that x = r and the quotient is exactly -r or r.
    const double at = tail(row.r, l.mu);
    const double below = tail(below_r, l.mu);
    EXPECT_TRUE(l.reached(at)) << row.limit << " (" << row.on << "): at r=" << hex(row.r)
                               << " the tail is " << hex(at);
    EXPECT_FALSE(l.reached(below))
        << row.limit << " (" << row.on << "): already at r=" << hex(below_r)
        << ", the double below, the tail is " << hex(below);
    if (row.limit == "Q subnormal") {
      EXPECT_GT(at, 0.0) << "at r=" << hex(row.r) << " Q is already zero";
    }
  }
}

// "k ln 2" beside a threshold is its value to within a few ULPs.
TEST(HeaderThresholds, ThresholdsAreTheMultiplesOfLn2TheyClaim) {
  for (const ThresholdRow& row : threshold_rows()) {
    if (row.about.empty()) {
      continue;
    }
    int k = 0;
    char tail[8] = {0};
    ASSERT_EQ(std::sscanf(row.about.c_str(), "%d ln %1s", &k, tail), 2)
        << row.limit << ": '" << row.about << "'";
    const double claimed = k * 0.69314718055994530942;
    const double ulp = std::nextafter(row.r, kInf) - row.r;
    EXPECT_LE(std::fabs(claimed - row.r), 4 * ulp)
        << row.limit << ": " << hex(row.r) << " is not " << row.about;
  }
}

// The text of a README section, from "## title" to the next "## ".
std::string readme_section(const std::string& title) {
  const std::string readme = read_file(VMQ_README_FILE);
  const auto start = readme.find("\n## " + title + "\n");
  if (start == std::string::npos) {
    return "";
  }
  const auto end = readme.find("\n## ", start + 1);
  return readme.substr(start, end == std::string::npos ? end : end - start);
}

// Every decimal with two or more digits after the point in `text` must be
// a threshold of the header to the digits shown.
void expect_only_header_thresholds(const std::string& text, const std::string& document) {
  std::set<std::string> known;
  for (const ThresholdRow& row : threshold_rows()) {
    for (int digits = 3; digits <= 17; ++digits) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.*g", digits, row.r);
      known.insert(buf);
    }
  }
  const std::regex decimal("[0-9]+\\.[0-9]{2,}");
  int found = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), decimal);
       it != std::sregex_iterator(); ++it) {
    ++found;
    EXPECT_EQ(known.count(it->str()), 1U)
        << document << " states " << it->str() << ", which is no threshold of the header";
  }
  EXPECT_GT(found, 0) << document << " states no threshold at all: is this the right text?";
}

TEST(DocumentsAgreeWithTheHeader, ReadmeStatesOnlyTheHeadersThresholds) {
  expect_only_header_thresholds(readme_section("What the functions return"),
                                "README.md, \"What the functions return\",");
}

TEST(DocumentsAgreeWithTheHeader, ManPageStatesEveryThresholdAndNoOther) {
  const std::string page = read_file(VMQ_MAN_PAGE_FILE);
  expect_only_header_thresholds(page, "the man page");
  for (const ThresholdRow& row : threshold_rows()) {
    EXPECT_NE(page.find(row.decimal), std::string::npos)
        << "the man page does not give the threshold " << row.decimal << " (" << row.limit << ", "
        << row.on << ")";
  }
}

}  // namespace
