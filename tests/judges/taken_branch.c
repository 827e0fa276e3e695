/* SPDX-License-Identifier: MIT */
/*
 * Both functions with their formula path moved out of line, behind a
 * branch that every ordinary call (x >= 0) takes: the layout the layout
 * check (tests/abi/check_layout.cmake) exists to refuse.
 */
#include <math.h>

double vmq_cdf_exponential_P(double x, double mu);
double vmq_cdf_exponential_Q(double x, double mu);

double vmq_cdf_exponential_P(double x, double mu) {
  if (__builtin_expect(__builtin_isless(x, 0.0), 1)) {
    return 0.0;
  }
  return -expm1(-x / mu);
}

double vmq_cdf_exponential_Q(double x, double mu) {
  if (__builtin_expect(__builtin_isless(x, 0.0), 1)) {
    return 1.0;
  }
  return exp(-x / mu);
}
