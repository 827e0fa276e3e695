/* SPDX-License-Identifier: MIT */
/*
 * A shared object that does on loading what the compiler's fast-math
 * start-up code does: on x86 it sets flush-to-zero and denormals-are-zero
 * in MXCSR; elsewhere it changes the rounding mode. fp_environment_check
 * must report it, or its verdict on the real library would mean nothing.
 */
#include <fenv.h>

__attribute__((constructor)) static void change_the_environment(void) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int mxcsr = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr |= 0x8040U; /* FTZ | DAZ */
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#elif defined(FE_TOWARDZERO)
  fesetround(FE_TOWARDZERO);
#endif
}

int vmq_fp_environment_canary(void) { return 0; }
