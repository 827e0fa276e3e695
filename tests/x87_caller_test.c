/* SPDX-License-Identifier: MIT */
/*
 * A 32-bit x86 caller built as most are, with x87 arithmetic: it compares
 * each result as it comes back in st(0) with the same result stored to a
 * double. A library that returned libm's 64-bit significand unrounded
 * would fail this in every rounding mode; P(0.5, 1) alone shows it.
 */
#include <fenv.h>
#include <stdio.h>

#include <vmq/cdf/exponential.h>

static const double inputs[][2] = {{0.5, 1.0},  {1.0, 3.0},  {2.0, 3.0},      {0.1, 0.3},
                                   {1e-3, 7.0}, {30.0, 1.0}, {700.0, 0.9999}, {5.0, -3.0}};
static const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

int main(void) {
  int failures = 0;
  for (unsigned m = 0; m < sizeof modes / sizeof modes[0]; ++m) {
    fesetround(modes[m]);
    for (unsigned i = 0; i < sizeof inputs / sizeof inputs[0]; ++i) {
      const double x = inputs[i][0];
      const double mu = inputs[i][1];
      volatile double stored_P = vmq_cdf_exponential_P(x, mu);
      volatile double stored_Q = vmq_cdf_exponential_Q(x, mu);
      /* The fresh call's value is compared where it lands, in st(0). */
      if (vmq_cdf_exponential_P(x, mu) != stored_P || vmq_cdf_exponential_Q(x, mu) != stored_Q) {
        fesetround(FE_TONEAREST);
        printf("FAIL mode %u, x=%a mu=%a: a result carries more than a double's precision\n", m, x,
               mu);
        ++failures;
      }
    }
  }
  fesetround(FE_TONEAREST);
  return failures == 0 ? 0 : 1;
}
