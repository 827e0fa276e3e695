// SPDX-License-Identifier: MIT
//
// ns per call of each candidate, for each tail, in two shapes:
// - latency: each call's x depends on the previous result, so calls cannot
//   overlap and the figure is the time from argument to result;
// - throughput: independent calls over a few thousand inputs, so the CPU
//   overlaps them and the figure is the cost per call in a loop.
// Each benchmark iteration makes one call per input; the "calls" counter
// says how many. Before timing anything, every candidate's results on every
// input it is timed on are compared with vmq's: the "max_ulp_vs_vmq"
// counter is 0 when all bits agree, so a fast wrong answer cannot pass
// unseen.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../tests/float_bits.h"
#include "candidates.h"
#include "inputs.h"

namespace {

using vmq_bench::Input;

enum class Tail { P, Q };

template <typename C, Tail T>
inline double call(double x, double mu) {
  return T == Tail::P ? C::P(x, mu) : C::Q(x, mu);
}

// The largest distance in ULPs between C's results and vmq's over the
// inputs; identical bits give 0, a NaN against a number infinity.
template <typename C, Tail T>
double max_ulp_vs_vmq(const std::vector<Input>& inputs) {
  double worst = 0.0;
  for (const Input& in : inputs) {
    const double got = call<C, T>(in.x, in.mu);
    const double want = call<vmq_bench::Vmq, T>(in.x, in.mu);
    if (std::isnan(got) || std::isnan(want)) {
      if (std::isnan(got) != std::isnan(want)) {
        return std::numeric_limits<double>::infinity();
      }
      continue;
    }
    const auto d = static_cast<double>(vmq_test::ulp_distance(got, want));
    worst = d > worst ? d : worst;
  }
  return worst;
}

template <typename C, Tail T>
void latency(benchmark::State& state, const std::vector<Input>* inputs) {
  double carry = 0.0;
  for (auto _ : state) {
    for (const Input& in : *inputs) {
      // carry * 0.0 is +-0 (the results here are finite), so x is unchanged,
      // but the compiler may not drop it: the next call waits for this one.
      carry = call<C, T>(in.x + carry * 0.0, in.mu);
    }
    benchmark::DoNotOptimize(carry);
  }
  state.counters["calls"] = static_cast<double>(inputs->size());
  state.counters["max_ulp_vs_vmq"] = max_ulp_vs_vmq<C, T>(*inputs);
}

template <typename C, Tail T>
void throughput(benchmark::State& state, const std::vector<Input>* inputs) {
  for (auto _ : state) {
    for (const Input& in : *inputs) {
      double result = call<C, T>(in.x, in.mu);
      benchmark::DoNotOptimize(result);
    }
  }
  state.counters["calls"] = static_cast<double>(inputs->size());
  state.counters["max_ulp_vs_vmq"] = max_ulp_vs_vmq<C, T>(*inputs);
}

template <typename C>
void register_candidate(const C&, const char* set_name, const std::vector<Input>* inputs) {
  const std::string suffix = std::string("/") + set_name + "/" + C::name;
  benchmark::RegisterBenchmark(("latency/P" + suffix).c_str(), latency<C, Tail::P>, inputs);
  benchmark::RegisterBenchmark(("latency/Q" + suffix).c_str(), latency<C, Tail::Q>, inputs);
  benchmark::RegisterBenchmark(("throughput/P" + suffix).c_str(), throughput<C, Tail::P>, inputs);
  benchmark::RegisterBenchmark(("throughput/Q" + suffix).c_str(), throughput<C, Tail::Q>, inputs);
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<Input> realistic = vmq_bench::make_inputs(vmq_bench::kRealistic);
  static const std::vector<Input> tiny = vmq_bench::make_inputs(vmq_bench::kTiny);
  vmq_bench::for_each_candidate([](const auto& c) {
    register_candidate(c, vmq_bench::kRealistic.name, &realistic);
    register_candidate(c, vmq_bench::kTiny.name, &tiny);
  });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
