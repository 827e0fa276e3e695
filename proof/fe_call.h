/* SPDX-License-Identifier: MIT */
/*
 * What machine.c and replay.c share: a rounding mode by its fenv.h name,
 * and a double by its bit pattern.
 */
#ifndef VMQ_PROOF_FE_CALL_H
#define VMQ_PROOF_FE_CALL_H

#include <fenv.h>
#include <stdint.h>
#include <string.h>

/* FE_TONEAREST, FE_UPWARD, FE_DOWNWARD or FE_TOWARDZERO by name; -1 for any other. */
static int fe_mode(const char* name) {
  static const struct {
    const char* name;
    int mode;
  } modes[] = {{"FE_TONEAREST", FE_TONEAREST},
               {"FE_UPWARD", FE_UPWARD},
               {"FE_DOWNWARD", FE_DOWNWARD},
               {"FE_TOWARDZERO", FE_TOWARDZERO}};
  for (unsigned i = 0; i < sizeof modes / sizeof modes[0]; ++i) {
    if (strcmp(name, modes[i].name) == 0) {
      return modes[i].mode;
    }
  }
  return -1;
}

static double double_of_bits(unsigned long long u) {
  const uint64_t w = u;
  double d;
  memcpy(&d, &w, sizeof d);
  return d;
}

static unsigned long long bits_of_double(double d) {
  uint64_t u;
  memcpy(&u, &d, sizeof u);
  return (unsigned long long)u;
}

#endif
