/* SPDX-License-Identifier: MIT */
/*
 * Runs a function of a shared library on many inputs, for the proof's
 * comparison of a lifted model with the machine:
 *
 *   machine LIBRARY FUNCTION FE_MODE ARITY  < inputs
 *
 * loads LIBRARY, and for each line of standard input (ARITY hexadecimal
 * bit patterns of doubles) sets the rounding mode FE_MODE, clears the
 * flags, calls FUNCTION (double f(double) or double f(double, double)),
 * and prints the result's bit pattern and whether invalid and
 * divide-by-zero were raised ("0x... 1 0").
 */
#include <dlfcn.h>
#include <stdio.h>

#include "fe_call.h"

typedef double (*unary_fn)(double);
typedef double (*binary_fn)(double, double);

int main(int argc, char** argv) {
  if (argc != 5 || (strcmp(argv[4], "1") != 0 && strcmp(argv[4], "2") != 0)) {
    fprintf(stderr, "usage: %s LIBRARY FUNCTION FE_MODE 1|2 < inputs\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "machine: %s\n", dlerror());
    return 2;
  }
  void* address = dlsym(library, argv[2]);
  if (address == NULL) {
    fprintf(stderr, "machine: no %s in %s\n", argv[2], argv[1]);
    return 2;
  }
  const int mode = fe_mode(argv[3]);
  if (mode < 0) {
    fprintf(stderr, "machine: unknown mode %s\n", argv[3]);
    return 2;
  }
  const int binary = argv[4][0] == '2';
  unary_fn unary;
  binary_fn two;
  memcpy(&unary, &address, sizeof unary);
  memcpy(&two, &address, sizeof two);
  unsigned long long a, b = 0;
  while (scanf("%llx", &a) == 1 && (!binary || scanf("%llx", &b) == 1)) {
    const double x = double_of_bits(a), mu = double_of_bits(b);
    feclearexcept(FE_ALL_EXCEPT);
    fesetround(mode);
    volatile double result = binary ? two(x, mu) : unary(x);
    const int raised = fetestexcept(FE_INVALID | FE_DIVBYZERO);
    fesetround(FE_TONEAREST);
    printf("0x%016llx %d %d\n", bits_of_double(result), (raised & FE_INVALID) != 0,
           (raised & FE_DIVBYZERO) != 0);
  }
  return 0;
}
