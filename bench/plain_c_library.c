/* SPDX-License-Identifier: MIT */
#include "plain_c_library.h"

#include <math.h>

/* A NaN x fails isless, so it propagates through expm1. */
double vmq_bench_plain_P(double x, double mu) { return isless(x, 0.0) ? 0.0 : -expm1(-x / mu); }

/* With mu > 0, x = 0 gives exp(-0.0) = 1. */
double vmq_bench_plain_Q(double x, double mu) { return isless(x, 0.0) ? 1.0 : exp(-x / mu); }
