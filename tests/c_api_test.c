/* SPDX-License-Identifier: MIT */
/*
 * The C API from C: the header compiles as C, the symbols link with C
 * linkage, and the exact results come through the C calling convention.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vmq/cdf/exponential.h>

/* The declared types are exactly double (double, double). */
static double (*const lower)(double, double) = vmq_cdf_exponential_P;
static double (*const upper)(double, double) = vmq_cdf_exponential_Q;

static int failures = 0;

static unsigned long long bits(double d) {
  unsigned long long u;
  memcpy(&u, &d, sizeof u);
  return u;
}

/* NaN is the only value unequal to itself; MinGW's isnan macro converts
 * its argument to float on the way, which -Wfloat-conversion reports. */
static int is_nan(double d) { return d != d; }

static void expect_bits(const char* what, double got, double want) {
  if (bits(got) != bits(want)) {
    printf("FAIL %s: got %a (0x%016llx), want %a (0x%016llx)\n", what, got, bits(got), want,
           bits(want));
    ++failures;
  }
}

int main(void) {
  expect_bits("P(-1, 1)", lower(-1.0, 1.0), +0.0);
  expect_bits("Q(-1, 1)", upper(-1.0, 1.0), 1.0);
  expect_bits("P(-0.0, 1)", lower(-0.0, 1.0), -0.0);
  expect_bits("P(+0.0, 1)", lower(+0.0, 1.0), +0.0);
  expect_bits("P(inf, 1)", lower(HUGE_VAL, 1.0), 1.0);
  expect_bits("Q(inf, 1)", upper(HUGE_VAL, 1.0), +0.0);
  expect_bits("P(1e-20, 1)", lower(1e-20, 1.0), 1e-20);
  if (!is_nan(lower((double)NAN, 1.0)) || !is_nan(upper((double)NAN, 1.0))) {
    printf("FAIL NaN x does not give NaN\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
