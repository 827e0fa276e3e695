// SPDX-License-Identifier: MIT
//
// Makes N calls of one candidate's tail over the benchmark inputs, for
// counting instructions under callgrind (count_instructions.py runs it for
// two values of N and takes the difference, which cancels start-up).
//
//   vmq_instruction_count CANDIDATE P|Q realistic|tiny N
//   vmq_instruction_count --list      the candidates of this build

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "candidates.h"
#include "inputs.h"

namespace {

volatile double sink;

template <typename C>
bool run_if_named(const C&, const char* name, bool lower, const std::vector<vmq_bench::Input>& in,
                  long calls) {
  if (std::strcmp(C::name, name) != 0) {
    return false;
  }
  double sum = 0.0;
  long left = calls;
  while (left > 0) {
    for (const vmq_bench::Input& v : in) {
      if (left-- == 0) {
        break;
      }
      sum += lower ? C::P(v.x, v.mu) : C::Q(v.x, v.mu);
    }
  }
  sink = sum;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    // The candidates this build has, one per line, in candidates.h's order:
    // the scripts take the list from here.
    vmq_bench::for_each_candidate([](const auto& c) { std::printf("%s\n", c.name); });
    return 0;
  }
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s --list | CANDIDATE P|Q realistic|tiny CALLS\n", argv[0]);
    return 2;
  }
  const vmq_bench::InputSet* set = vmq_bench::find_input_set(argv[3]);
  const long calls = std::strtol(argv[4], nullptr, 10);
  const bool lower = std::strcmp(argv[2], "P") == 0;
  if (set == nullptr || calls < 0 || (!lower && std::strcmp(argv[2], "Q") != 0)) {
    std::fprintf(stderr, "%s: bad arguments\n", argv[0]);
    return 2;
  }
  const std::vector<vmq_bench::Input> inputs = vmq_bench::make_inputs(*set);
  bool found = false;
  vmq_bench::for_each_candidate(
      [&](const auto& c) { found = run_if_named(c, argv[1], lower, inputs, calls) || found; });
  if (!found) {
    std::fprintf(stderr, "%s: no candidate '%s' in this build\n", argv[0], argv[1]);
    return 2;
  }
  return 0;
}
