// SPDX-License-Identifier: MIT
//
// The functions share nothing: many threads at once must get the same bits
// as one thread alone.

#include <vmq/cdf/exponential.h>

#include <gtest/gtest.h>

#if !defined(VMQ_TEST_HAVE_THREADS)
#error "the build defines VMQ_TEST_HAVE_THREADS (0 or 1)"
#endif

#if VMQ_TEST_HAVE_THREADS
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "float_bits.h"
#endif

namespace {

#if VMQ_TEST_HAVE_THREADS

using vmq_test::bits_of;

struct Input {
  double x;
  double mu;
};

std::vector<Input> make_inputs() {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> exponent(-12.0, 2.0);
  std::vector<Input> inputs(4096);
  for (Input& in : inputs) {
    in.mu = std::pow(10.0, exponent(rng));
    in.x = std::pow(10.0, exponent(rng)) * in.mu - 1e-3;  // a few negative x too
  }
  return inputs;
}

std::vector<std::uint64_t> evaluate(const std::vector<Input>& inputs) {
  std::vector<std::uint64_t> out;
  out.reserve(2 * inputs.size());
  for (const Input& in : inputs) {
    out.push_back(bits_of(vmq_cdf_exponential_P(in.x, in.mu)));
    out.push_back(bits_of(vmq_cdf_exponential_Q(in.x, in.mu)));
  }
  return out;
}

TEST(Threads, ConcurrentCallsMatchOneThread) {
  const std::vector<Input> inputs = make_inputs();
  const std::vector<std::uint64_t> expected = evaluate(inputs);

  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        if (evaluate(inputs) != expected) {
          ++mismatches[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& th : threads) {
    th.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
  }
}

#else

// A platform without threads (WASI: its <thread> is an #error) has nothing
// to check; it runs the same test, which says so.
TEST(Threads, ConcurrentCallsMatchOneThread) { GTEST_SKIP() << "this platform has no threads"; }

#endif

}  // namespace
