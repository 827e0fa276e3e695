/* SPDX-License-Identifier: MIT */
/*
 * Loads a shared library and fails if loading it changed the floating-point
 * environment of the process: the rounding mode, the handling of subnormals
 * and, where the target has them, the control registers themselves (x86:
 * MXCSR and the x87 control word; Arm: FPCR/FPSCR).
 *
 *   fp_environment_check LIBRARY
 */
#include <dlfcn.h>
#include <fenv.h>
#include <float.h>
#include <stdio.h>

struct fp_state {
  unsigned long control; /* the target's control register, or 0 */
  unsigned long x87;     /* the x87 control word, or 0 */
  int rounding;
  int keeps_subnormals;
};

static struct fp_state read_state(void) {
  struct fp_state s = {0, 0, fegetround(), 0};
#if defined(__x86_64__) || defined(__i386__) /* every x86 that runs this has SSE */
  unsigned int mxcsr = 0;
  unsigned short cw = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  s.control = mxcsr & ~0x3fU; /* the control bits, not the six status flags */
  s.x87 = cw;
#elif defined(__aarch64__)
  unsigned long fpcr = 0;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  s.control = fpcr;
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
  unsigned int fpscr = 0;
  __asm__ volatile("vmrs %0, fpscr" : "=r"(fpscr));
  s.control = fpscr & ~0xf800009fU; /* the control bits, not flags or NZCV */
#endif
  /* Flush-to-zero or denormals-are-zero turn this into 0. */
  volatile double smallest_normal = DBL_MIN;
  volatile double half = smallest_normal / 2;
  s.keeps_subnormals = half != 0 && half * 2 == smallest_normal;
  return s;
}

static void show(const char* when, struct fp_state s) {
  printf("%-13s control 0x%lx, x87 0x%lx, rounding %d, subnormals %s\n", when, s.control, s.x87,
         s.rounding, s.keeps_subnormals ? "kept" : "FLUSHED");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  const struct fp_state before = read_state();
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  const struct fp_state after = read_state();
  show("before load:", before);
  show("after load:", after);
  if (before.control != after.control || before.x87 != after.x87 ||
      before.rounding != after.rounding || before.keeps_subnormals != after.keeps_subnormals) {
    fprintf(stderr, "loading %s changed the floating-point environment\n", argv[1]);
    return 1;
  }
  dlclose(library);
  return 0;
}
