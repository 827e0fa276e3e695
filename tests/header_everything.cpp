// SPDX-License-Identifier: MIT
//
// The header alone, compiled by clang with -Weverything for each C++
// standard: a user who turns on every warning gets none from it.

#include <vmq/cdf/exponential.h>

double vmq_header_everything_probe(double x);
double vmq_header_everything_probe(double x) {
  return vmq_cdf_exponential_P(x, 1.0) + vmq_cdf_exponential_Q(x, 1.0);
}
