/* SPDX-License-Identifier: MIT */
/*
 * Replays a counterexample of the proof on the real library:
 *
 *   replay LIBRARY FE_MODE X_BITS MU_BITS
 *
 * loads LIBRARY, sets the rounding mode FE_MODE (FE_TONEAREST, FE_UPWARD,
 * FE_DOWNWARD or FE_TOWARDZERO), calls both tails at the doubles whose bit
 * patterns are X_BITS and MU_BITS (hexadecimal) and prints each result in
 * hex-float with its bits, the flags the call raised, and the calls of exp
 * and expm1 it made with their arguments. The two are interposed: this
 * program defines them (linked with -rdynamic, so that the library's
 * references bind here), records each call and forwards it to libm's.
 * A planted fault whose results are the real ones (x <= 0 at x = +0) shows
 * there.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "fe_call.h"

typedef double (*tail_fn)(double, double);
typedef double (*libm_fn)(double);

static char calls[256];

static double forward(const char* name, double t) {
  libm_fn real;
  void* address = dlsym(RTLD_NEXT, name);
  memcpy(&real, &address, sizeof real);
  fexcept_t flags; /* the record must not add to what the call raises */
  fegetexceptflag(&flags, FE_ALL_EXCEPT);
  const size_t used = strlen(calls);
  snprintf(calls + used, sizeof calls - used, " %s(%a)", name, t);
  fesetexceptflag(&flags, FE_ALL_EXCEPT);
  return real(t);
}

double exp(double t) { return forward("exp", t); }
double expm1(double t) { return forward("expm1", t); }

static tail_fn symbol(void* library, const char* name) {
  void* address = dlsym(library, name);
  tail_fn fn;
  if (address == NULL) {
    fprintf(stderr, "replay: no %s in the library\n", name);
    exit(2);
  }
  memcpy(&fn, &address, sizeof fn);
  return fn;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s LIBRARY FE_MODE X_BITS MU_BITS\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "replay: %s\n", dlerror());
    return 2;
  }
  const int mode = fe_mode(argv[2]);
  if (mode < 0) {
    fprintf(stderr, "replay: unknown mode %s\n", argv[2]);
    return 2;
  }
  const double x = double_of_bits(strtoull(argv[3], NULL, 16));
  const double mu = double_of_bits(strtoull(argv[4], NULL, 16));
  const char* names[] = {"vmq_cdf_exponential_P", "vmq_cdf_exponential_Q"};
  for (int i = 0; i < 2; ++i) {
    const tail_fn tail = symbol(library, names[i]);
    calls[0] = '\0';
    feclearexcept(FE_ALL_EXCEPT);
    fesetround(mode);
    volatile double result = tail(x, mu);
    const int raised = fetestexcept(FE_ALL_EXCEPT);
    fesetround(FE_TONEAREST);
    printf("%c(%a, %a) in %s = %a (0x%016llx), raising:%s%s%s%s%s%s\n", "PQ"[i], x, mu, argv[2],
           result, bits_of_double(result), raised & FE_INVALID ? " invalid" : "",
           raised & FE_DIVBYZERO ? " divide-by-zero" : "", raised & FE_OVERFLOW ? " overflow" : "",
           raised & FE_UNDERFLOW ? " underflow" : "", raised & FE_INEXACT ? " inexact" : "",
           raised ? "" : " nothing");
    printf("  libm calls:%s\n", calls[0] ? calls : " none");
  }
  return 0;
}
