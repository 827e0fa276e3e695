// SPDX-License-Identifier: MIT
//
// Reproducible benchmark inputs: x = r * mu with r log-uniform.

#ifndef VMQ_BENCH_INPUTS_H
#define VMQ_BENCH_INPUTS_H

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

namespace vmq_bench {

struct Input {
  double x;
  double mu;
};

struct InputSet {
  const char* name;
  double log10_ratio_lo;  // x/mu from 10^lo ...
  double log10_ratio_hi;  // ... to 10^hi
};

// What a caller typically asks, and the regime where 1 - exp would cancel.
constexpr InputSet kRealistic{"realistic", -6.0, 1.4771212547196624};  // 1e-6 .. 30
constexpr InputSet kTiny{"tiny", -13.0, -11.0};                        // around 1e-12

// A few thousand inputs (64 KiB): varied enough that no one input's path
// through exp/expm1 decides the figure, small enough to stay in cache.
constexpr std::size_t kInputCount = 4096;

inline std::vector<Input> make_inputs(const InputSet& set, std::size_t n = kInputCount,
                                      unsigned seed = 1) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> log_mu(-1.0, 1.0);
  std::uniform_real_distribution<double> log_ratio(set.log10_ratio_lo, set.log10_ratio_hi);
  std::vector<Input> inputs(n);
  for (Input& in : inputs) {
    in.mu = std::pow(10.0, log_mu(rng));
    in.x = std::pow(10.0, log_ratio(rng)) * in.mu;
  }
  return inputs;
}

inline const InputSet* find_input_set(const char* name) {
  for (const InputSet* set : {&kRealistic, &kTiny}) {
    if (std::strcmp(set->name, name) == 0) {
      return set;
    }
  }
  return nullptr;
}

}  // namespace vmq_bench

#endif  // VMQ_BENCH_INPUTS_H
