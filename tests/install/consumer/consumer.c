/* SPDX-License-Identifier: MIT */
#include <math.h>
#include <stdio.h>

#include <vmq/cdf/exponential.h>

int main(void) {
  const double P = vmq_cdf_exponential_P(1.0, 1.0);
  const double Q = vmq_cdf_exponential_Q(1.0, 1.0);
  printf("P(1, 1) = %a, Q(1, 1) = %a\n", P, Q);
  /* 1 - 1/e and 1/e, and the sign of P(-0.0, mu). */
  if (fabs(P - 0.6321205588285577) > 1e-15 || fabs(Q - 0.36787944117144233) > 1e-15 ||
      !signbit(vmq_cdf_exponential_P(-0.0, 1.0))) {
    printf("consumer: wrong results\n");
    return 1;
  }
  return 0;
}
