/* SPDX-License-Identifier: MIT */
/*
 * A shim for R's .C interface, which passes every argument by pointer: the
 * library's functions take and return doubles by value. Vectorised, as R
 * callers expect. Built with R CMD SHLIB vmq_r.c -lvmq (see example.R).
 */
#include <vmq/cdf/exponential.h>

void vmq_r_exponential(const double* x, const double* mu, const int* n, double* P, double* Q) {
  for (int i = 0; i < *n; ++i) {
    P[i] = vmq_cdf_exponential_P(x[i], mu[i]);
    Q[i] = vmq_cdf_exponential_Q(x[i], mu[i]);
  }
}
