/* SPDX-License-Identifier: MIT */
/*
 * Prints x, Pr(X <= x) and Pr(X > x) for an exponential distribution whose
 * mean is given on the command line:
 *
 *   exponential_table MU
 */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vmq/cdf/exponential.h>

static int usage(const char* program) {
  fprintf(stderr,
          "usage: %s MU\n"
          "  MU  the mean of the exponential distribution, a number such as 2 or 0.5\n",
          program);
  return 2;
}

int main(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "exponential_table";
  if (argc != 2) {
    return usage(program);
  }

  char* end = NULL;
  errno = 0;
  const double mu = strtod(argv[1], &end);
  /* strtod reports ERANGE for a subnormal result too; only an overflow
   * (HUGE_VAL) or an underflow all the way to zero loses the number. */
  const int lost = errno == ERANGE && (mu == HUGE_VAL || mu == -HUGE_VAL || mu == 0.0);
  if (end == argv[1] || *end != '\0' || lost) {
    fprintf(stderr, "%s: '%s' is not a number that a double can hold\n", program, argv[1]);
    return usage(program);
  }

  /* x as multiples of the mean, with one negative x to show the constant tails. */
  static const double multiples[] = {-1.0, 0.0, 1e-12, 0.01, 0.1, 0.5, 1.0, 2.0, 5.0, 10.0, 50.0};
  printf("exponential distribution, mean mu = %g\n", mu);
  printf("%-14s %-24s %-24s\n", "x", "P = Pr(X <= x)", "Q = Pr(X > x)");
  for (size_t i = 0; i < sizeof multiples / sizeof multiples[0]; ++i) {
    const double x = multiples[i] * mu;
    printf("%-14g %-24.17g %-24.17g\n", x, vmq_cdf_exponential_P(x, mu),
           vmq_cdf_exponential_Q(x, mu));
  }
  return 0;
}
