// SPDX-License-Identifier: MIT
//
// The header is the contract. The build reads its tables (exact results,
// thresholds, flush-to-zero) into tab-separated files (cmake/vmqContract.cmake,
// which fails on a malformed table); these tests check every row against
// the library, bit for bit, on a pool of doubles that covers every class
// the table names, and check that the table leaves no input class
// unclaimed.

#include <vmq/cdf/exponential.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "float_bits.h"
#include "reference.h"
#include "rounding_modes.h"

#if !defined(VMQ_CONTRACT_DIR)
#error "VMQ_CONTRACT_DIR must name the build's contract/ directory"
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

using Row = std::vector<std::string>;

// The rows of contract/NAME.tsv, after its line of column names, which
// must be `columns`.
std::vector<Row> contract_table(const std::string& name, const std::string& columns) {
  const std::string path = std::string(VMQ_CONTRACT_DIR) + "/" + name + ".tsv";
  std::ifstream in(path);
  std::vector<Row> rows;
  std::string line;
  if (!std::getline(in, line) || line != columns) {
    ADD_FAILURE() << path << ": missing, or its columns are not " << columns;
    return rows;
  }
  while (std::getline(in, line)) {
    Row cells;
    std::istringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, '\t')) {
      cells.push_back(cell);
    }
    rows.push_back(cells);
  }
  return rows;
}

std::vector<Row> exact_results() { return contract_table("exact-results", "x\tmu\tP\tQ\tbecause"); }

// Whether the word names a number (1e-20, -4.9e-324), and which.
bool number_word(const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return !word.empty() && *end == '\0' && std::isfinite(value) &&
         word.find_first_not_of("0123456789.e-+") == std::string::npos;
}

// Inclusive ranges of bit patterns.
using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// A word of the contract's tables, as the build read it from
// cdf/exponential_words.txt: a class of patterns, a relation of x to mu (x's
// pattern is mu's XOR the mask), or a result of one tail (its formula, or
// the library's own result at a point).
struct Word {
  std::string kind;
  Ranges patterns;
  std::uint64_t mask = 0;
  char tail = '?';
  bool formula = false;
  double at_x = 0;
  double at_mu = 0;
};

const std::map<std::string, Word>& words() {
  static const std::map<std::string, Word> all = [] {
    std::map<std::string, Word> read;
    for (const Row& row : contract_table("words", "word\tkind\tdefinition")) {
      Word w;
      w.kind = row.at(1);
      std::istringstream definition(row.at(2));
      if (w.kind == "class") {
        std::string range;
        while (definition >> range) {
          const auto dash = range.find('-');
          const std::string high = dash == std::string::npos ? range : range.substr(dash + 1);
          w.patterns.emplace_back(std::stoull(range.substr(0, dash), nullptr, 16),
                                  std::stoull(high, nullptr, 16));
        }
      } else if (w.kind == "relation") {
        w.mask = std::stoull(row.at(2), nullptr, 16);
      } else {
        std::string how;
        definition >> w.tail >> how;
        w.formula = how == "formula";
        if (!w.formula) {
          std::string at_x;
          std::string at_mu;
          definition >> at_x >> at_mu;
          w.at_x = std::strtod(at_x.c_str(), nullptr);
          w.at_mu = std::strtod(at_mu.c_str(), nullptr);
        }
      }
      read.emplace(row.at(0), w);
    }
    EXPECT_FALSE(read.empty()) << "no words in contract/words.tsv";
    return read;
  }();
  return all;
}

const Word* word_of(const std::string& text, const char* kind) {
  const auto found = words().find(text);
  return found != words().end() && found->second.kind == kind ? &found->second : nullptr;
}

// The patterns of a class word, or of the one double a numeral names;
// false for any other word.
bool class_patterns(const std::string& word, Ranges& patterns) {
  if (const Word* w = word_of(word, "class")) {
    patterns = w->patterns;
    return true;
  }
  double number = 0;
  if (words().count(word) == 0 && number_word(word, number)) {
    patterns = {{bits_of(number), bits_of(number)}};
    return true;
  }
  return false;
}

bool in_ranges(const Ranges& ranges, std::uint64_t bits) {
  for (const auto& range : ranges) {
    if (range.first <= bits && bits <= range.second) return true;
  }
  return false;
}

// Whether v belongs to the class a word of the table names; `known` is
// false for a word the table must not use there.
bool in_class(const std::string& word, double v, bool& known) {
  Ranges patterns;
  known = class_patterns(word, patterns);
  return known && in_ranges(patterns, bits_of(v));
}

// Every double a class word can stand for: the grid of sign, zero,
// subnormal, one, the largest finite value, infinity and NaN, and each end
// of each class's ranges with the patterns just outside it.
const std::vector<double>& pool() {
  static const std::vector<double> all = [] {
    std::vector<double> values = {
        +0.0, kMinSubnormal, kMinNormal, 1e-300, 0.1, 1.0, 3.0, 1e300, kMax, kInf,
    };
    const std::size_t positives = values.size();
    for (std::size_t i = 0; i < positives; ++i) {
      values.push_back(-values[i]);
    }
    values.push_back(kNaN);
    values.push_back(-kNaN);
    values.push_back(vmq_test::from_bits(0x7ff8000000000123ULL));  // a payload
    std::vector<std::uint64_t> ends;
    for (const auto& entry : words()) {
      for (const auto& range : entry.second.patterns) {
        ends.insert(ends.end(), {range.first - 1, range.first, range.second, range.second + 1});
      }
    }
    for (const Row& row : exact_results()) {
      for (std::size_t column = 0; column < 2; ++column) {
        double number = 0;
        if (words().count(row[column]) == 0 && number_word(row[column], number)) {
          values.push_back(number);
        }
      }
    }
    for (const std::uint64_t bits : ends) {
      values.push_back(vmq_test::from_bits(bits));
    }
    return values;
  }();
  return all;
}

// The inputs of a row: the pairs of the pool in its classes, or, for a
// relation such as x = mu, the pairs it makes of the mu of the pool.
std::vector<std::pair<double, double>> row_inputs(const Row& row) {
  std::vector<std::pair<double, double>> inputs;
  bool known = true;
  const Word* relation = word_of(row[0], "relation");
  for (const double mu : pool()) {
    if (!in_class(row[1], mu, known)) continue;
    if (relation != nullptr) {
      inputs.emplace_back(vmq_test::from_bits(bits_of(mu) ^ relation->mask), mu);
      continue;
    }
    for (const double x : pool()) {
      if (in_class(row[0], x, known)) inputs.emplace_back(x, mu);
    }
  }
  return inputs;
}

bool claims(const Row& row, double x, double mu) {
  bool known = true;
  if (!in_class(row[1], mu, known)) return false;
  if (const Word* relation = word_of(row[0], "relation")) {
    return bits_of(x) == (bits_of(mu) ^ relation->mask);
  }
  return in_class(row[0], x, known);
}

// A row whose results are numerals (P(1e-20, 1) = 1e-20) gives libm's own
// values: it holds in round-to-nearest, with exp and expm1 that round
// correctly there.
bool libm_row(const Row& row) {
  for (std::size_t column = 2; column < 4; ++column) {
    double number = 0;
    if (words().count(row[column]) == 0 && number_word(row[column], number)) return true;
  }
  return false;
}

enum class Tail { lower, upper };

// The result a word of the table stands for at (x, mu) in the current
// mode, or false for a word the table must not use there. A class stands
// for a result if it is one pattern, or NaNs only (any NaN).
bool expected(const std::string& word, Tail tail, double x, double mu, vmq_ref_rounding rounding,
              double& value) {
  const char letter = tail == Tail::lower ? 'P' : 'Q';
  if (const Word* result = word_of(word, "result")) {
    if (result->tail != letter) return false;
    if (result->formula) {
      value = tail == Tail::lower ? vmq_ref_lower_tail(x, mu, rounding)
                                  : vmq_ref_upper_tail(x, mu, rounding);
    } else {
      value = tail == Tail::lower ? vmq_cdf_exponential_P(result->at_x, result->at_mu)
                                  : vmq_cdf_exponential_Q(result->at_x, result->at_mu);
    }
    return true;
  }
  Ranges patterns;
  if (class_patterns(word, patterns)) {
    bool all_nan = true;
    for (const auto& range : patterns) {
      all_nan = all_nan && std::isnan(vmq_test::from_bits(range.first)) &&
                std::isnan(vmq_test::from_bits(range.second)) &&
                (range.first >> 63) == (range.second >> 63);
    }
    if (all_nan) {
      value = kNaN;
      return true;
    }
    if (patterns.size() == 1 && patterns[0].first == patterns[0].second) {
      value = vmq_test::from_bits(patterns[0].first);
      return true;
    }
  }
  return false;
}

// What a row's last column says of t: nothing (no t: x is negative), one
// class ("t = -inf", "t = 0/0 = NaN") or a range in the order of the
// doubles ("t from -inf to -0").
struct QuotientClaim {
  enum { none, value, range } kind;
  std::string low;  // the class, or the lower end
  std::string high;
};

// The words of TEXT split at single spaces, or nothing if a word would be
// empty or hold other white space.
bool single_spaced_words(const std::string& text, std::vector<std::string>& words) {
  words.clear();
  std::string word;
  for (const char c : text) {
    if (c == ' ') {
      if (word.empty()) return false;
      words.push_back(word);
      word.clear();
    } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      return false;
    } else {
      word += c;
    }
  }
  if (word.empty()) return false;
  words.push_back(word);
  return true;
}

bool has_space(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// The claim of KIND the text from START on makes, if it makes one: "no
// t", "t from A to B" or "t = ... = C" (C the class, the last of a chain).
bool claim_at(const std::string& because, std::size_t start, decltype(QuotientClaim::kind) kind,
              QuotientClaim& claim) {
  const std::string rest = because.substr(start);
  std::vector<std::string> words;
  switch (kind) {
    case QuotientClaim::none:
      if (rest != "no t") return false;
      claim = {QuotientClaim::none, "", ""};
      return true;
    case QuotientClaim::range:
      if (!single_spaced_words(rest, words) || words.size() != 5 || words[0] != "t" ||
          words[1] != "from" || words[3] != "to") {
        return false;
      }
      claim = {QuotientClaim::range, words[2], words[4]};
      return true;
    case QuotientClaim::value: {
      const std::string equals = "t = ";
      if (rest.compare(0, equals.size(), equals) != 0) return false;
      std::string value = rest.substr(equals.size());
      const auto last = value.rfind(" = ");
      if (last != std::string::npos) value = value.substr(last + 3);
      if (value.empty() || has_space(value)) return false;
      claim = {QuotientClaim::value, value, ""};
      return true;
    }
  }
  return false;
}

// A claim starts at the beginning or after ": " (an equality also after
// ", so "); the first kind of claim found anywhere, in the order none,
// range, value, and of that kind the first place. (std::regex says this
// in three lines, and costs every build seconds of compile.)
bool quotient_claim(const std::string& because, QuotientClaim& claim) {
  std::vector<std::size_t> after_colon = {0};
  std::vector<std::size_t> after_colon_or_so = {0};
  for (std::size_t i = 0; i < because.size(); ++i) {
    if (because.compare(i, 2, ": ") == 0) {
      after_colon.push_back(i + 2);
      after_colon_or_so.push_back(i + 2);
    }
    if (because.compare(i, 5, ", so ") == 0) after_colon_or_so.push_back(i + 5);
  }
  for (const auto kind : {QuotientClaim::none, QuotientClaim::range, QuotientClaim::value}) {
    for (const auto start : kind == QuotientClaim::value ? after_colon_or_so : after_colon) {
      if (claim_at(because, start, kind, claim)) return true;
    }
  }
  return false;
}

// Doubles in their order, -0 just below +0.
std::int64_t order(double v) {
  const auto magnitude = static_cast<std::int64_t>(bits_of(v) & 0x7fffffffffffffffULL);
  return std::signbit(v) ? -magnitude - 1 : magnitude;
}

// The patterns of t that a claim admits: those of its class, or those from
// one end to the other in the order of the doubles (NaN excluded).
bool claimed_patterns(const QuotientClaim& claim, Ranges& patterns) {
  if (claim.kind == QuotientClaim::value) return class_patterns(claim.low, patterns);
  Ranges low;
  Ranges high;
  if (!class_patterns(claim.low, low) || !class_patterns(claim.high, high) || low.size() != 1 ||
      high.size() != 1 || low[0].first != low[0].second || high[0].first != high[0].second) {
    return false;
  }
  const std::int64_t from = order(vmq_test::from_bits(low[0].first));
  const std::int64_t to = order(vmq_test::from_bits(high[0].first));
  constexpr std::uint64_t kInfBits = 0x7ff0000000000000ULL;
  constexpr std::uint64_t kSign = 0x8000000000000000ULL;
  patterns.clear();
  if (from < 0) {  // the negative side: magnitudes from -min(to, -1) - 1 up to -from - 1
    const auto smallest = static_cast<std::uint64_t>(-std::min<std::int64_t>(to, -1) - 1);
    const auto largest = std::min(static_cast<std::uint64_t>(-from - 1), kInfBits);
    if (smallest <= largest) patterns.emplace_back(kSign | smallest, kSign | largest);
  }
  if (to >= 0) {
    const auto smallest = static_cast<std::uint64_t>(std::max<std::int64_t>(from, 0));
    const auto largest = std::min(static_cast<std::uint64_t>(to), kInfBits);
    if (smallest <= largest) patterns.emplace_back(smallest, largest);
  }
  return true;
}

::testing::AssertionResult quotient_as_claimed(const QuotientClaim& claim, double x, double mu,
                                               vmq_ref_rounding rounding) {
  if (claim.kind == QuotientClaim::none) {
    if (std::isless(x, 0.0)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "x is not negative, so there is a t";
  }
  const double t = vmq_ref_quotient(x, mu, rounding);
  Ranges patterns;
  if (!claimed_patterns(claim, patterns)) {
    return ::testing::AssertionFailure() << "unknown claim on t '" << claim.low << "'";
  }
  if (in_ranges(patterns, bits_of(t))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "t is " << hex(t) << ", not "
         << (claim.kind == QuotientClaim::value ? claim.low : claim.low + " to " + claim.high);
}

// Every class, result and claim of every row is one the tests (and the
// proof) know: a word they would not understand cannot pass unchecked.
TEST(ContractTable, EveryRowIsOneTheChecksUnderstand) {
  const auto rows = exact_results();
  ASSERT_GE(rows.size(), 15U) << "the exact-results table was cut";
  for (const Row& row : rows) {
    ASSERT_EQ(row.size(), 5U);
    const std::string where = row[0] + " | " + row[1];
    bool known = true;
    in_class(row[1], 1.0, known);
    EXPECT_TRUE(known) << where << ": unknown class of mu '" << row[1] << "'";
    if (word_of(row[0], "relation") == nullptr) {
      in_class(row[0], 1.0, known);
      EXPECT_TRUE(known) << where << ": unknown class of x '" << row[0] << "'";
    }
    EXPECT_FALSE(row_inputs(row).empty()) << where << ": no double of the pool is in this row";
    double value = 0;
    EXPECT_TRUE(expected(row[2], Tail::lower, 1.0, 1.0, vmq_ref_to_nearest, value))
        << where << ": unknown P '" << row[2] << "'";
    EXPECT_TRUE(expected(row[3], Tail::upper, 1.0, 1.0, vmq_ref_to_nearest, value))
        << where << ": unknown Q '" << row[3] << "'";
    QuotientClaim claim{};
    EXPECT_TRUE(libm_row(row) || quotient_claim(row[4], claim))
        << where << ": the last column must end with what t is ('t = -0', 't from -inf to -0', "
        << "'no t'): '" << row[4] << "'";
    Ranges patterns;
    EXPECT_TRUE(claim.kind == QuotientClaim::none || !quotient_claim(row[4], claim) ||
                claimed_patterns(claim, patterns))
        << where << ": unknown claim on t in '" << row[4] << "'";
  }
}

// Whether the patterns from FROM to TO are all in B.
bool covered(std::uint64_t from, std::uint64_t to, const Ranges& b) {
  for (;;) {  // the patterns below `from` are covered: find the range that holds `from`
    const Ranges::value_type* holder = nullptr;
    for (const auto& range : b) {
      if (range.first <= from && from <= range.second) holder = &range;
    }
    if (holder == nullptr) return false;
    if (holder->second >= to) return true;
    from = holder->second + 1;
  }
}

// Whether every pattern of A is one of B's.
bool subset(const Ranges& a, const Ranges& b) {
  for (const auto& range : a) {
    if (!covered(range.first, range.second, b)) return false;
  }
  return true;
}

// The patterns of a class, each XOR MASK, for the sign-bit masks a relation
// may have; false for another mask.
bool xor_patterns(const Ranges& patterns, std::uint64_t mask, Ranges& out) {
  constexpr std::uint64_t kSign = 0x8000000000000000ULL;
  if (mask != 0 && mask != kSign) return false;
  out.clear();
  for (const auto& range : patterns) {
    if (mask == 0) {
      out.push_back(range);
    } else if (range.first < kSign && range.second >= kSign) {  // split at the sign bit
      out.emplace_back(range.first ^ kSign, kSign - 1 + kSign);
      out.emplace_back(0, range.second ^ kSign);
    } else {
      out.emplace_back(range.first ^ kSign, range.second ^ kSign);
    }
  }
  return true;
}

// Whether row A says nothing that row B does not: B claims every input of
// A, the same two results by the same words, and a t that lies in A's.
bool implied_by(const Row& a, const Row& b) {
  if (a[2] != b[2] || a[3] != b[3]) return false;
  Ranges a_mu;
  Ranges b_mu;
  Ranges a_x;
  Ranges b_x;
  if (!class_patterns(a[1], a_mu) || !class_patterns(b[1], b_mu) || !subset(a_mu, b_mu)) {
    return false;
  }
  const Word* a_relation = word_of(a[0], "relation");
  const Word* b_relation = word_of(b[0], "relation");
  if (b_relation != nullptr) {
    if (a_relation == nullptr || a_relation->mask != b_relation->mask) return false;
  } else if (!class_patterns(b[0], b_x)) {
    return false;
  } else if (a_relation != nullptr) {  // x = mu ^ mask, for every mu of A
    if (!xor_patterns(a_mu, a_relation->mask, a_x) || !subset(a_x, b_x)) return false;
  } else if (!class_patterns(a[0], a_x) || !subset(a_x, b_x)) {
    return false;
  }
  QuotientClaim a_claim{};
  QuotientClaim b_claim{};
  if (!quotient_claim(a[4], a_claim)) return true;  // A says nothing of t
  if (!quotient_claim(b[4], b_claim)) return false;
  if (a_claim.kind == QuotientClaim::none || b_claim.kind == QuotientClaim::none) {
    return a_claim.kind == b_claim.kind;
  }
  Ranges a_t;
  Ranges b_t;
  return claimed_patterns(a_claim, a_t) && claimed_patterns(b_claim, b_t) && subset(b_t, a_t);
}

// A row that another implies checks nothing of its own: it is a copy, or
// narrower than the row it was meant to be.
TEST(ContractTable, NoRowIsImpliedByAnother) {
  const auto rows = exact_results();
  for (std::size_t a = 0; a < rows.size(); ++a) {
    for (std::size_t b = 0; b < rows.size(); ++b) {
      EXPECT_FALSE(a != b && implied_by(rows[a], rows[b]))
          << "the row " << rows[a][0] << " | " << rows[a][1] << " | " << rows[a][2] << " | "
          << rows[a][3] << " says nothing the row " << rows[b][0] << " | " << rows[b][1]
          << " does not";
    }
  }
}

// Every pair of the grid (each sign of zero, the smallest subnormal, one,
// the largest finite double and infinity, and NaN, for x and for mu) is
// claimed by at least one row: a deleted or narrowed row leaves a hole.
TEST(ContractTable, EveryInputClassIsClaimed) {
  const double magnitudes[] = {0.0, kMinSubnormal, 1.0, kMax, kInf};
  std::vector<double> grid = {kNaN};
  for (const double m : magnitudes) {
    grid.push_back(m);
    grid.push_back(-m);
  }
  const auto rows = exact_results();
  for (const double x : grid) {
    for (const double mu : grid) {
      bool claimed = false;
      for (const Row& row : rows) {
        claimed = claimed || claims(row, x, mu);
      }
      EXPECT_TRUE(claimed) << "no row of the exact-results table claims x=" << hex(x)
                           << " mu=" << hex(mu);
    }
  }
}

class HeaderContract : public vmq_test::InRoundingMode {};

TEST_P(HeaderContract, EveryExactResultHoldsBitForBit) {
  const bool to_nearest = GetParam().mode == FE_TONEAREST;
  const auto rows = exact_results();
  ASSERT_GE(rows.size(), 15U) << "the exact-results table was cut";
  // What each input is expected to give, by the first row that claims it.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<double, double>> first_claim;
  for (const Row& row : rows) {
    if (!to_nearest && libm_row(row)) {
      continue;
    }
    const std::string where =
        std::string(GetParam().name) + ", " + row[0] + " | " + row[1] + " (" + row[4] + ")";
    QuotientClaim claim{};
    const bool has_claim = quotient_claim(row[4], claim);
    for (const auto& in : row_inputs(row)) {
      const double x = in.first;
      const double mu = in.second;
      const std::string at = where + ": x=" + hex(x) + " mu=" + hex(mu);
      double want_P = 0;
      double want_Q = 0;
      ASSERT_TRUE(expected(row[2], Tail::lower, x, mu, rounding(), want_P)) << at;
      ASSERT_TRUE(expected(row[3], Tail::upper, x, mu, rounding(), want_Q)) << at;
      const double P = vmq_cdf_exponential_P(x, mu);
      EXPECT_TRUE(mode_unchanged(at + ", P"));
      const double Q = vmq_cdf_exponential_Q(x, mu);
      EXPECT_TRUE(mode_unchanged(at + ", Q"));
      EXPECT_TRUE(same_value(P, want_P))
          << at << ": P is " << hex(P) << ", the header says " << row[2] << " = " << hex(want_P);
      EXPECT_TRUE(same_value(Q, want_Q))
          << at << ": Q is " << hex(Q) << ", the header says " << row[3] << " = " << hex(want_Q);
      if (has_claim) {
        EXPECT_TRUE(quotient_as_claimed(claim, x, mu, rounding())) << at;
      }
      // Two rows that claim the same input must claim the same results.
      const auto seen = first_claim.emplace(std::make_pair(bits_of(x), bits_of(mu)),
                                            std::make_pair(want_P, want_Q));
      EXPECT_TRUE(same_value(seen.first->second.first, want_P) &&
                  same_value(seen.first->second.second, want_Q))
          << at << ": this row and an earlier one claim different results";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RoundingModes, HeaderContract,
                         ::testing::ValuesIn(vmq_test::kRoundingModes),
                         vmq_test::rounding_mode_name);

// The header's assumptions are all that the proof knows of exp and expm1:
// each must be true of the platform's, in every mode, at every double of
// its argument's class that the pool has (a class's ends included).
class LibmAssumptions : public vmq_test::InRoundingMode {};

TEST_P(LibmAssumptions, EveryAssumedResultIsThePlatforms) {
  const auto rows = contract_table("libm-assumptions", "argument\texp\texpm1");
  ASSERT_FALSE(rows.empty()) << "no assumptions in contract/libm-assumptions.tsv";
  double (*const volatile functions[])(double) = {std::exp, std::expm1};
  const char* const names[] = {"exp", "expm1"};
  for (const Row& row : rows) {
    std::size_t arguments = 0;
    for (const double t : pool()) {
      bool known = true;
      if (!in_class(row[0], t, known)) continue;
      ++arguments;
      for (std::size_t f = 0; f < 2; ++f) {
        const double got = functions[f](t);
        EXPECT_TRUE(in_class(row[1 + f], got, known) && known)
            << GetParam().name << ": " << names[f] << "(" << hex(t) << ") is " << hex(got)
            << ", the header assumes " << row[1 + f] << " (argument " << row[0] << ")";
      }
    }
    EXPECT_GT(arguments, 0U) << "no double of the pool is in the argument class " << row[0];
  }
}

INSTANTIATE_TEST_SUITE_P(RoundingModes, LibmAssumptions,
                         ::testing::ValuesIn(vmq_test::kRoundingModes),
                         vmq_test::rounding_mode_name);

struct ThresholdRow {
  std::string limit;
  double r;
  std::string decimal;
  std::string about;
  std::string on;
};

// The platforms a threshold row may name in its last column.
bool applies_here(const std::string& on) {
#if defined(__i386__)
  return on == "32-bit x86";
#else
  return on == "all";
#endif
}

std::vector<ThresholdRow> threshold_rows() {
  std::vector<ThresholdRow> rows;
  for (const Row& cells : contract_table("thresholds", "limit\tfrom r\tdecimal\tabout\ton")) {
    rows.push_back(
        {cells[0], std::strtod(cells[1].c_str(), nullptr), cells[2], cells[3], cells[4]});
    EXPECT_EQ(std::strtod(cells[2].c_str(), nullptr), rows.back().r)
        << cells[0] << ": the decimal " << cells[2] << " is not " << cells[1];
    EXPECT_TRUE(cells[4] == "all" || cells[4] == "32-bit x86")
        << cells[0] << ": unknown platform '" << cells[4] << "' (all or 32-bit x86)";
  }
  EXPECT_GE(rows.size(), 5U) << "the thresholds table was cut";
  return rows;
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

TEST(HeaderThresholds, EveryThresholdIsWhereTheLimitIsFirstReached) {
  // Where each limit is reached, on this platform: a row for this platform
  // replaces the row for all of them.
  std::map<std::string, ThresholdRow> here;
  for (const ThresholdRow& row : threshold_rows()) {
    EXPECT_EQ(limits().count(row.limit), 1U) << "unknown limit '" << row.limit << "'";
    if (row.on == "all") here.emplace(row.limit, row);
  }
  for (const ThresholdRow& row : threshold_rows()) {
    if (row.on != "all" && applies_here(row.on)) here[row.limit] = row;
  }
  ASSERT_EQ(here.size(), limits().size()) << "the thresholds table lacks a limit";
  for (const auto& entry : here) {
    const ThresholdRow& row = entry.second;
    const Limit& l = limits().at(row.limit);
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
    if (row.about.empty()) continue;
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

// Flush-to-zero and denormals-are-zero are the caller's: under both, the
// header's rows hold (they are x86-64's, with glibc's libm), and no call
// changes the modes, set or clear.
TEST(FlushToZero, TheHeadersRowsHoldWhenTheCallerSetsFtzAndDaz) {
#if defined(__x86_64__) && defined(__SSE2__) && defined(__GLIBC__)
  constexpr unsigned kFtzDaz = 0x8040;  // MXCSR: flush-to-zero (bit 15), denormals-are-zero (6)
  const auto rows = contract_table("ftz-daz", "x\tmu\tP\tQ\tbecause");
  ASSERT_GE(rows.size(), 3U) << "the flush-to-zero table was cut";
  const unsigned saved = _mm_getcsr();
  for (const unsigned modes : {saved & ~kFtzDaz, saved | kFtzDaz}) {
    for (const Row& row : rows) {
      const std::string where = row[0] + " | " + row[1] + " (" + row[4] + ")";
      const double x = std::strtod(row[0].c_str(), nullptr);
      const double mu = std::strtod(row[1].c_str(), nullptr);
      double want_P = 0;
      double want_Q = 0;
      ASSERT_TRUE(expected(row[2], Tail::lower, x, mu, vmq_ref_to_nearest, want_P)) << where;
      ASSERT_TRUE(expected(row[3], Tail::upper, x, mu, vmq_ref_to_nearest, want_Q)) << where;
      _mm_setcsr(modes);
      const double P = vmq_cdf_exponential_P(x, mu);
      const unsigned after_P = _mm_getcsr();
      const double Q = vmq_cdf_exponential_Q(x, mu);
      const unsigned after_Q = _mm_getcsr();
      _mm_setcsr(saved);
      // The flags (the low six bits) may rise; the modes must not change.
      EXPECT_EQ(after_P & ~0x3fU, modes & ~0x3fU) << where << ": P changed MXCSR's modes";
      EXPECT_EQ(after_Q & ~0x3fU, modes & ~0x3fU) << where << ": Q changed MXCSR's modes";
      if ((modes & kFtzDaz) != 0) {
        EXPECT_TRUE(same_value(P, want_P)) << where << ": under FTZ and DAZ P is " << hex(P);
        EXPECT_TRUE(same_value(Q, want_Q)) << where << ": under FTZ and DAZ Q is " << hex(Q);
      }
    }
  }
#else
  GTEST_SKIP() << "the header's flush-to-zero rows are x86-64's, with glibc's libm";
#endif
}

}  // namespace
