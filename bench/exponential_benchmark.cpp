// SPDX-License-Identifier: MIT
//
// ns per call of each candidate, for each tail, in two shapes:
// - latency: each call's x depends on the previous result, so calls cannot
//   overlap and the figure is the time from argument to result;
// - throughput: independent calls over a few thousand inputs, so the CPU
//   overlaps them and the figure is the cost per call in a loop.
// Each benchmark iteration makes one call per input; the "calls" counter
// says how many.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "candidates.h"
#include "inputs.h"

namespace {

using vmq_bench::Input;

enum class Tail { P, Q };

template <typename C, Tail T>
inline double call(double x, double mu) {
  return T == Tail::P ? C::P(x, mu) : C::Q(x, mu);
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
