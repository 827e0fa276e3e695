// SPDX-License-Identifier: MIT
//
// Compiled once per C++ standard: the header is self-contained, declares
// functions of type double(double, double), and C++ sees them as noexcept.

#include <vmq/cdf/exponential.h>

static_assert(noexcept(vmq_cdf_exponential_P(0.0, 1.0)), "P is noexcept");
static_assert(noexcept(vmq_cdf_exponential_Q(0.0, 1.0)), "Q is noexcept");

static double (*const lower)(double, double) = &vmq_cdf_exponential_P;
static double (*const upper)(double, double) = &vmq_cdf_exponential_Q;

double vmq_header_probe(double x);
double vmq_header_probe(double x) { return lower(x, 1.0) + upper(x, 1.0); }
