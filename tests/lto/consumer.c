/* SPDX-License-Identifier: MIT */
/*
 * A caller as a distribution's LTO build makes one: both tails at the same
 * inputs in the four rounding modes, one fesetround after another, each
 * result printed in hex. Built with -flto -frounding-math against a static
 * vmq built with LTO flags, a compiler that inlines the library may compute
 * one quotient for all four calls, in whichever mode came first; the test
 * compares this program's output with the same program built without LTO.
 */
#include <fenv.h>
#include <stdint.h>
#include <stdio.h>

#include <vmq/cdf/exponential.h>

enum { inputs = 20000 };

static double results[inputs][8];

/* splitmix64: the same inputs on every target. */
static uint64_t next(uint64_t* state) {
  uint64_t z = (*state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

int main(void) {
  uint64_t state = 20261224;
  for (int i = 0; i < inputs; ++i) {
    const double x = (double)(next(&state) >> 11) * 0x1p-47;
    const double mu = (double)(next(&state) >> 11) * 0x1p-51 + 0.25;
    /* The modes written out, as a caller would: the pattern a compiler
     * merges when it takes the division to be free of the mode. */
    fesetround(FE_TONEAREST);
    results[i][0] = vmq_cdf_exponential_P(x, mu);
    results[i][1] = vmq_cdf_exponential_Q(x, mu);
#if defined(FE_UPWARD) && defined(FE_DOWNWARD) && defined(FE_TOWARDZERO)
    fesetround(FE_UPWARD);
    results[i][2] = vmq_cdf_exponential_P(x, mu);
    results[i][3] = vmq_cdf_exponential_Q(x, mu);
    fesetround(FE_DOWNWARD);
    results[i][4] = vmq_cdf_exponential_P(x, mu);
    results[i][5] = vmq_cdf_exponential_Q(x, mu);
    fesetround(FE_TOWARDZERO);
    results[i][6] = vmq_cdf_exponential_P(x, mu);
    results[i][7] = vmq_cdf_exponential_Q(x, mu);
#endif
    fesetround(FE_TONEAREST);
  }
  for (int i = 0; i < inputs; ++i) {
    printf("%d %a %a %a %a %a %a %a %a\n", i, results[i][0], results[i][1], results[i][2],
           results[i][3], results[i][4], results[i][5], results[i][6], results[i][7]);
  }
  return 0;
}
