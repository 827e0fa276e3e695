// SPDX-License-Identifier: MIT
//
// Accuracy of every candidate against MPFR, per regime, in ULPs. Two
// references, kept apart:
// - "at the rounded quotient": the exact tail at t = (-x)/mu rounded to a
//   double, as vmq computes it. This is the part the implementation
//   controls: the error of exp/expm1 and of what is done around them.
// - "at the real x/mu": the exact tail at the exact -x/mu. This is what a
//   user sees; it adds the effect of rounding the quotient, which is
//   amplified by |t| (an error of half an ULP in t moves e^t by |t|/2 ULPs).
//
//   vmq_accuracy_report [--samples N] [--seed S] [--plot-data FILE]
//   vmq_accuracy_report --results DUMP
//
// The second form measures another target's build on the inputs of its
// `vmq_results_digest --dump` output (for example MinGW-w64's, under wine).

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "candidates.h"

namespace {

constexpr mpfr_prec_t kPrecision = 256;

// RAII for one mpfr_t at kPrecision.
class Big {
 public:
  Big() { mpfr_init2(v_, kPrecision); }
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
  ~Big() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }

 private:
  mpfr_t v_;
};

// Both tails of the exponential at t, exactly (to kPrecision bits).
struct ExactTails {
  Big P, Q;
  void at(mpfr_ptr t) {
    mpfr_expm1(P.get(), t, MPFR_RNDN);
    mpfr_neg(P.get(), P.get(), MPFR_RNDN);
    mpfr_exp(Q.get(), t, MPFR_RNDN);
  }
};

// |got - exact| in units of the last place of a double in exact's binade
// (subnormal spacing below the normal range).
double ulp_error(double got, mpfr_ptr exact) {
  if (std::isnan(got)) {
    return std::numeric_limits<double>::infinity();
  }
  if (mpfr_zero_p(exact)) {
    return got == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
  }
  static Big diff;
  mpfr_set_d(diff.get(), got, MPFR_RNDN);
  mpfr_sub(diff.get(), diff.get(), exact, MPFR_RNDN);
  mpfr_abs(diff.get(), diff.get(), MPFR_RNDN);
  const long quantum = std::max<long>(mpfr_get_exp(exact) - 53, -1074);
  mpfr_mul_2si(diff.get(), diff.get(), -quantum, MPFR_RNDN);
  return mpfr_get_d(diff.get(), MPFR_RNDU);
}

struct Sample {
  double x;
  double mu;
};

using Generator = std::function<Sample(std::mt19937_64&)>;

struct Regime {
  const char* name;
  Generator draw;
};

double log_uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::pow(10.0, std::uniform_real_distribution<double>(lo, hi)(rng));
}

std::vector<Regime> regimes() {
  return {
      {"tiny x/mu (1e-320..1e-8)",
       [](std::mt19937_64& rng) {
         const double mu = log_uniform(rng, -3, 3);
         return Sample{log_uniform(rng, -320, -8) * mu, mu};
       }},
      {"moderate (1e-8..50)",
       [](std::mt19937_64& rng) {
         const double mu = log_uniform(rng, -3, 3);
         return Sample{log_uniform(rng, -8, std::log10(50.0)) * mu, mu};
       }},
      {"near underflow (700..746)",
       [](std::mt19937_64& rng) {
         const double mu = log_uniform(rng, -3, 3);
         return Sample{std::uniform_real_distribution<double>(700, 746)(rng) * mu, mu};
       }},
      {"huge mean (1e250..1e308)",
       [](std::mt19937_64& rng) {
         for (;;) {
           const double mu = log_uniform(rng, 250, 308);
           const double x = log_uniform(rng, -10, 1.5) * mu;
           if (std::isfinite(x)) {
             return Sample{x, mu};
           }
         }
       }},
      {"tiny mean (1e-308..1e-250, subnormal)",
       [](std::mt19937_64& rng) {
         const double mu = (rng() & 1) != 0 ? log_uniform(rng, -308, -250)
                                            : std::ldexp(static_cast<double>(rng() >> 24), -1074);
         return Sample{log_uniform(rng, -10, 1.5) * mu, mu};
       }},
      {"x = k*mu/4, k = 1..160",
       [](std::mt19937_64& rng) {
         const double mu = log_uniform(rng, -300, 300);
         const auto k = std::uniform_int_distribution<int>(1, 160)(rng);
         return Sample{k / 4.0 * mu, mu};
       }},
  };
}

struct Stats {
  double max = 0.0;
  double sum = 0.0;
  long correctly_rounded = 0;
  long count = 0;
  long nan_results = 0;  // a NaN where the exact tail is a number (Boost: a throw)
  Sample worst{0.0, 0.0};
  void add(double err, const Sample& s) {
    if (std::isinf(err)) {
      ++nan_results;
      return;
    }
    if (err > max || count == 0) {
      max = err;
      worst = s;
    }
    sum += err;
    correctly_rounded += err <= 0.5 ? 1 : 0;
    ++count;
  }
};

// One row of a report: a candidate's tail and its statistics per reference.
struct Row {
  std::string candidate;
  char tail;
  Stats at_quotient;
  Stats at_real;
};

void print_table(const char* title, const std::vector<Row>& rows, bool at_quotient) {
  std::printf("\n%s\n\n", title);
  std::printf(
      "| candidate | tail | max ULP | mean ULP | correctly rounded | NaN results | worst x, mu "
      "|\n");
  std::printf("| --- | --- | ---: | ---: | ---: | ---: | --- |\n");
  for (const Row& r : rows) {
    const Stats& s = at_quotient ? r.at_quotient : r.at_real;
    if (s.count == 0) {
      std::printf("| %s | %c | | | | %ld (all) | |\n", r.candidate.c_str(), r.tail, s.nan_results);
      continue;
    }
    std::printf("| %s | %c | %.3g | %.3f | %.2f%% | %ld | `%a`, `%a` |\n", r.candidate.c_str(),
                r.tail, s.max, s.sum / static_cast<double>(s.count),
                100.0 * static_cast<double>(s.correctly_rounded) / static_cast<double>(s.count),
                s.nan_results, s.worst.x, s.worst.mu);
  }
}

// The two floors compute exactly what vmq computes; their rows would repeat
// vmq's.
template <typename Fn>
void for_each_reported_candidate(Fn&& fn) {
  vmq_bench::for_each_candidate([&](const auto& c) {
    const char* name = std::decay_t<decltype(c)>::name;
    if (std::strcmp(name, vmq_bench::Floor::name) != 0 &&
        std::strcmp(name, vmq_bench::PlainSharedLibrary::name) != 0) {
      fn(c);
    }
  });
}

void report_inputs(const char* name, const std::vector<Sample>& inputs) {
  std::vector<Row> rows;
  for_each_reported_candidate([&](const auto& c) {
    using C = std::decay_t<decltype(c)>;
    rows.push_back({C::name, 'P', {}, {}});
    rows.push_back({C::name, 'Q', {}, {}});
  });

  Big t;
  ExactTails at_quotient;
  ExactTails at_real;
  for (const Sample& s : inputs) {
    mpfr_set_d(t.get(), -s.x / s.mu, MPFR_RNDN);
    at_quotient.at(t.get());
    mpfr_set_d(t.get(), -s.x, MPFR_RNDN);
    mpfr_div_d(t.get(), t.get(), s.mu, MPFR_RNDN);
    at_real.at(t.get());
    std::size_t i = 0;
    for_each_reported_candidate([&](const auto& c) {
      using C = std::decay_t<decltype(c)>;
      const double P = C::P(s.x, s.mu);
      const double Q = C::Q(s.x, s.mu);
      rows[i].at_quotient.add(ulp_error(P, at_quotient.P.get()), s);
      rows[i].at_real.add(ulp_error(P, at_real.P.get()), s);
      rows[i + 1].at_quotient.add(ulp_error(Q, at_quotient.Q.get()), s);
      rows[i + 1].at_real.add(ulp_error(Q, at_real.Q.get()), s);
      i += 2;
    });
  }

  std::printf("\n### %s, %zu samples\n", name, inputs.size());
  print_table("Against the exact tail at the rounded quotient t = (-x)/mu:", rows, true);
  print_table("Against the exact tail at the real x/mu:", rows, false);
}

void report_regime(const Regime& regime, long samples, unsigned long seed) {
  std::mt19937_64 rng(seed);
  std::vector<Sample> inputs;
  inputs.reserve(static_cast<std::size_t>(samples));
  for (long i = 0; i < samples; ++i) {
    inputs.push_back(regime.draw(rng));
  }
  report_inputs(regime.name, inputs);
}

// How close v (exact, > 0) lies to a rounding midpoint between two doubles,
// in ULPs: 0 is a midpoint, 0.5 a double.
double distance_to_midpoint(mpfr_ptr v) {
  static Big scaled;
  const long quantum = std::max<long>(mpfr_get_exp(v) - 53, -1074);
  mpfr_mul_2si(scaled.get(), v, -quantum, MPFR_RNDN);  // v in ULPs
  mpfr_frac(scaled.get(), scaled.get(), MPFR_RNDN);
  return std::fabs(mpfr_get_d(scaled.get(), MPFR_RNDN) - 0.5);
}

// Hard-to-round inputs: a search over `tries` seeded quotients t in
// (-40, 0) (x = -t, mu = 1, so that t is exact) for the ones whose exact
// tails lie closest to a midpoint between two doubles, where a libm's
// last-bit error shows first. Keeps the `keep` closest for each tail.
std::vector<Sample> hard_to_round_inputs(long tries, std::size_t keep, unsigned long seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> ratio(0.0, 40.0);
  std::vector<std::pair<double, double>> for_P;
  std::vector<std::pair<double, double>> for_Q;
  Big t;
  ExactTails exact;
  for (long i = 0; i < tries; ++i) {
    const double x = ratio(rng);
    if (x == 0.0) {
      continue;
    }
    mpfr_set_d(t.get(), -x, MPFR_RNDN);
    exact.at(t.get());
    for_P.emplace_back(distance_to_midpoint(exact.P.get()), x);
    for_Q.emplace_back(distance_to_midpoint(exact.Q.get()), x);
  }
  std::vector<Sample> inputs;
  for (auto* found : {&for_P, &for_Q}) {
    const std::size_t n = std::min(keep, found->size());
    std::partial_sort(found->begin(), found->begin() + static_cast<std::ptrdiff_t>(n),
                      found->end());
    for (std::size_t i = 0; i < n; ++i) {
      inputs.push_back(Sample{(*found)[i].second, 1.0});
    }
  }
  return inputs;
}

// ULP error of the lower tail, vmq and textbook, against x/mu on a log
// sweep, at the rounded quotient: the data behind docs/lower_tail_ulp.png.
void write_plot_data(const char* path, unsigned long seed) {
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) {
    std::perror(path);
    std::exit(1);
  }
  std::mt19937_64 rng(seed);
  Big t;
  ExactTails exact;
  std::fprintf(out, "# x/mu ulp_vmq ulp_textbook\n");
  for (double e = -20.0; e <= 2.8; e += 0.005) {
    const double mu = log_uniform(rng, -3, 3);
    const double x = std::pow(10.0, e) * mu;
    mpfr_set_d(t.get(), -x / mu, MPFR_RNDN);
    exact.at(t.get());
    std::fprintf(out, "%.6g %.6g %.6g\n", x / mu,
                 ulp_error(vmq_bench::Vmq::P(x, mu), exact.P.get()),
                 ulp_error(vmq_bench::Textbook::P(x, mu), exact.P.get()));
  }
  std::fclose(out);
}

// The round-to-nearest results of a vmq built for another target, as
// `vmq_results_digest --dump` prints them there ("to-nearest X MU t=BITS
// P=BITS Q=BITS"), against MPFR here: that target's libm is measured on the
// same inputs as this one's. Inputs whose quotient or exact result is not
// a finite number, and negative x (the constants), are left out; a result
// whose quotient differs from this machine's division fails the report.
bool report_results_file(const char* path) {
  std::FILE* in = std::fopen(path, "r");
  if (in == nullptr) {
    std::perror(path);
    return false;
  }
  std::vector<Row> rows = {{"vmq", 'P', {}, {}}, {"vmq", 'Q', {}, {}}};
  Big t;
  ExactTails at_quotient;
  ExactTails at_real;
  long quotient_mismatches = 0;
  char mode[32];
  char xs[64];
  char mus[64];
  unsigned long long t_bits = 0;
  unsigned long long P_bits = 0;
  unsigned long long Q_bits = 0;
  const auto from_bits = [](unsigned long long u) {
    double d = 0;
    std::memcpy(&d, &u, sizeof d);
    return d;
  };
  while (std::fscanf(in, "%31s %63s %63s t=%llx P=%llx Q=%llx", mode, xs, mus, &t_bits, &P_bits,
                     &Q_bits) == 6) {
    const Sample s{std::strtod(xs, nullptr), std::strtod(mus, nullptr)};
    const double quotient = from_bits(t_bits);
    if (std::strcmp(mode, "to-nearest") != 0 || !std::isfinite(quotient) || !(s.x >= 0)) {
      continue;
    }
    if (quotient != -s.x / s.mu) {
      ++quotient_mismatches;
    }
    mpfr_set_d(t.get(), quotient, MPFR_RNDN);
    at_quotient.at(t.get());
    mpfr_set_d(t.get(), -s.x, MPFR_RNDN);
    mpfr_div_d(t.get(), t.get(), s.mu, MPFR_RNDN);
    at_real.at(t.get());
    const struct {
      double got;
      mpfr_ptr at_quotient;
      mpfr_ptr at_real;
    } tails[] = {{from_bits(P_bits), at_quotient.P.get(), at_real.P.get()},
                 {from_bits(Q_bits), at_quotient.Q.get(), at_real.Q.get()}};
    for (std::size_t i = 0; i < 2; ++i) {
      if (!std::isfinite(mpfr_get_d(tails[i].at_quotient, MPFR_RNDN))) {
        continue;  // the tail overflows: a double cannot be off by ULPs
      }
      rows[i].at_quotient.add(ulp_error(tails[i].got, tails[i].at_quotient), s);
      rows[i].at_real.add(ulp_error(tails[i].got, tails[i].at_real), s);
    }
  }
  std::fclose(in);
  std::printf("\n### %s, %ld results of finite quotients (round-to-nearest)\n", path,
              rows[0].at_quotient.count + rows[0].at_quotient.nan_results);
  print_table("Against the exact tail at the rounded quotient t = (-x)/mu:", rows, true);
  print_table("Against the exact tail at the real x/mu:", rows, false);
  if (quotient_mismatches != 0) {
    std::fprintf(stderr, "%s: %ld quotients differ from this machine's (-x)/mu\n", path,
                 quotient_mismatches);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long samples = 100000;
  unsigned long seed = 20261222;
  const char* plot_data = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc) {
      samples = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoul(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--plot-data") == 0 && i + 1 < argc) {
      plot_data = argv[++i];
    } else if (std::strcmp(argv[i], "--results") == 0 && i + 1 < argc) {
      return report_results_file(argv[++i]) ? 0 : 1;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--samples N] [--seed S] [--plot-data FILE]\n"
                   "       %s --results DUMP   (vmq_results_digest --dump of another target)\n",
                   argv[0], argv[0]);
      return 2;
    }
  }
  if (samples <= 0) {
    std::fprintf(stderr, "%s: --samples must be positive\n", argv[0]);
    return 2;
  }
  std::printf("## Accuracy in ULPs (MPFR, %d bits), seed %lu\n", static_cast<int>(kPrecision),
              seed);
  for (const Regime& regime : regimes()) {
    report_regime(regime, samples, seed);
  }
  // The closest 1% of 20 times the samples: for 100,000 samples, the 20,000
  // inputs (10,000 per tail) nearest a midpoint out of 2,000,000 tried.
  report_inputs("hard to round (t in (-40, 0), nearest a midpoint)",
                hard_to_round_inputs(20 * samples, static_cast<std::size_t>(samples / 10), seed));
  if (plot_data != nullptr) {
    write_plot_data(plot_data, seed);
  }
  return 0;
}
