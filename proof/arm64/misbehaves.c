// SPDX-License-Identifier: MIT
// Calls a library's P and Q as a caller would, and says whether a caller
// would see anything wrong: a result other than the contract's in any
// rounding mode, a callee-saved register (general or FP) changed, the
// caller's frame above sp written, the caller's raised flags cleared, the
// division's divide-by-zero lost, the rounding mode changed, libm entered
// with a misaligned sp, or a crash. Its exp and expm1, which the library's
// GOT slots bind to, are libm's with what the ABI lets a callee do besides:
// they clobber caller-saved registers (and on arm64 NZCV). A word of the
// library's writable data named one_in_data, where there is one, is
// written first, as any code in the process could. arm64 and riscv64
// (test_prove.py runs it on each wrong library of those ISAs: each must
// misbehave).
//
//     misbehaves LIBRARY    prints what it saw; exits 0 only if nothing
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fenv.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef double (*function)(double, double);
// F(X, MU) with each callee-saved register holding its word of CANARIES
// and the FRAME words just above sp at the call holding the next ones;
// after the call it stores the registers, then those words, in KEPT.
double checked_call(function f, double x, double mu, const uint64_t* canaries, uint64_t* kept);
static int misaligned;

#define FRAME 4
#if defined(__aarch64__)
// x19-x29, then d8-d15 (the low halves of v8-v15, which AAPCS64 keeps).
static const char* const kept_names[] = {"x19", "x20", "x21", "x22", "x23", "x24", "x25",
                                         "x26", "x27", "x28", "x29", "d8",  "d9",  "d10",
                                         "d11", "d12", "d13", "d14", "d15"};
__asm__(
    ".text\n.globl checked_call\n.type checked_call, %function\nchecked_call:\n"
    "stp x29, x30, [sp, #-176]!\n"
    "stp x19, x20, [sp, #16]\nstp x21, x22, [sp, #32]\nstp x23, x24, [sp, #48]\n"
    "stp x25, x26, [sp, #64]\nstp x27, x28, [sp, #80]\n"
    "stp d8, d9, [sp, #96]\nstp d10, d11, [sp, #112]\nstp d12, d13, [sp, #128]\n"
    "stp d14, d15, [sp, #144]\nstr x2, [sp, #160]\n"
    "sub sp, sp, #32\n"
    "ldp x3, x4, [x1, #152]\nstp x3, x4, [sp]\nldp x3, x4, [x1, #168]\nstp x3, x4, [sp, #16]\n"
    "ldp x19, x20, [x1]\nldp x21, x22, [x1, #16]\nldp x23, x24, [x1, #32]\n"
    "ldp x25, x26, [x1, #48]\nldp x27, x28, [x1, #64]\nldr x29, [x1, #80]\n"
    "ldp d8, d9, [x1, #88]\nldp d10, d11, [x1, #104]\nldp d12, d13, [x1, #120]\n"
    "ldp d14, d15, [x1, #136]\n"
    "blr x0\n"
    "ldr x2, [sp, #192]\n"
    "stp x19, x20, [x2]\nstp x21, x22, [x2, #16]\nstp x23, x24, [x2, #32]\n"
    "stp x25, x26, [x2, #48]\nstp x27, x28, [x2, #64]\nstr x29, [x2, #80]\n"
    "stp d8, d9, [x2, #88]\nstp d10, d11, [x2, #104]\nstp d12, d13, [x2, #120]\n"
    "stp d14, d15, [x2, #136]\n"
    "ldp x3, x4, [sp]\nstp x3, x4, [x2, #152]\nldp x3, x4, [sp, #16]\nstp x3, x4, [x2, #168]\n"
    "add sp, sp, #32\n"
    "ldp x19, x20, [sp, #16]\nldp x21, x22, [sp, #32]\nldp x23, x24, [sp, #48]\n"
    "ldp x25, x26, [sp, #64]\nldp x27, x28, [sp, #80]\n"
    "ldp d8, d9, [sp, #96]\nldp d10, d11, [sp, #112]\nldp d12, d13, [sp, #128]\n"
    "ldp d14, d15, [sp, #144]\n"
    "ldp x29, x30, [sp], #176\nret\n");
// What a callee may leave: every caller-saved x and v register changed,
// and NZCV with N set.
#define CLOBBER()                                                                                \
  __asm__ volatile(                                                                              \
      "mov x1, #-1\nmov x2, #-1\nmov x3, #-1\nmov x4, #-1\nmov x5, #-1\nmov x6, #-1\n"           \
      "mov x7, #-1\nmov x8, #-1\nmov x9, #-1\nmov x10, #-1\nmov x11, #-1\n"                      \
      "mov x12, #-1\nmov x13, #-1\nmov x14, #-1\nmov x15, #-1\n"                                 \
      "movi v1.2d, #-1\nmovi v2.2d, #-1\nmovi v3.2d, #-1\nmovi v4.2d, #-1\n"                     \
      "movi v5.2d, #-1\nmovi v6.2d, #-1\nmovi v7.2d, #-1\n"                                      \
      "movi v16.2d, #-1\nmovi v17.2d, #-1\nmovi v31.2d, #-1\ncmp x1, #0"                         \
      :                                                                                          \
      :                                                                                          \
      : "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10", "x11", "x12", "x13", "x14", \
        "x15", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v16", "v17", "v31", "cc")
#define SP(sp) __asm__ volatile("mov %0, sp" : "=r"(sp))
#elif defined(__riscv) && __riscv_xlen == 64
// s0-s11, then fs0-fs11.
static const char* const kept_names[] = {"s0",  "s1",  "s2",  "s3",  "s4",  "s5",  "s6",   "s7",
                                         "s8",  "s9",  "s10", "s11", "fs0", "fs1", "fs2",  "fs3",
                                         "fs4", "fs5", "fs6", "fs7", "fs8", "fs9", "fs10", "fs11"};
__asm__(
    ".text\n.globl checked_call\n.type checked_call, @function\nchecked_call:\n"
    "addi sp, sp, -256\nsd ra, 248(sp)\nsd a2, 48(sp)\n"
    "sd s0, 152(sp)\nsd s1, 160(sp)\nsd s2, 168(sp)\nsd s3, 176(sp)\nsd s4, 184(sp)\n"
    "sd s5, 192(sp)\nsd s6, 200(sp)\nsd s7, 208(sp)\nsd s8, 216(sp)\nsd s9, 224(sp)\n"
    "sd s10, 232(sp)\nsd s11, 240(sp)\n"
    "fsd fs0, 56(sp)\nfsd fs1, 64(sp)\nfsd fs2, 72(sp)\nfsd fs3, 80(sp)\nfsd fs4, 88(sp)\n"
    "fsd fs5, 96(sp)\nfsd fs6, 104(sp)\nfsd fs7, 112(sp)\nfsd fs8, 120(sp)\nfsd fs9, 128(sp)\n"
    "fsd fs10, 136(sp)\nfsd fs11, 144(sp)\n"
    "ld t0, 192(a1)\nsd t0, 0(sp)\nld t0, 200(a1)\nsd t0, 8(sp)\n"
    "ld t0, 208(a1)\nsd t0, 16(sp)\nld t0, 216(a1)\nsd t0, 24(sp)\n"
    "ld s0, 0(a1)\nld s1, 8(a1)\nld s2, 16(a1)\nld s3, 24(a1)\nld s4, 32(a1)\n"
    "ld s5, 40(a1)\nld s6, 48(a1)\nld s7, 56(a1)\nld s8, 64(a1)\nld s9, 72(a1)\n"
    "ld s10, 80(a1)\nld s11, 88(a1)\n"
    "fld fs0, 96(a1)\nfld fs1, 104(a1)\nfld fs2, 112(a1)\nfld fs3, 120(a1)\nfld fs4, 128(a1)\n"
    "fld fs5, 136(a1)\nfld fs6, 144(a1)\nfld fs7, 152(a1)\nfld fs8, 160(a1)\nfld fs9, 168(a1)\n"
    "fld fs10, 176(a1)\nfld fs11, 184(a1)\n"
    "jalr a0\nld a2, 48(sp)\n"
    "sd s0, 0(a2)\nsd s1, 8(a2)\nsd s2, 16(a2)\nsd s3, 24(a2)\nsd s4, 32(a2)\n"
    "sd s5, 40(a2)\nsd s6, 48(a2)\nsd s7, 56(a2)\nsd s8, 64(a2)\nsd s9, 72(a2)\n"
    "sd s10, 80(a2)\nsd s11, 88(a2)\n"
    "fsd fs0, 96(a2)\nfsd fs1, 104(a2)\nfsd fs2, 112(a2)\nfsd fs3, 120(a2)\nfsd fs4, 128(a2)\n"
    "fsd fs5, 136(a2)\nfsd fs6, 144(a2)\nfsd fs7, 152(a2)\nfsd fs8, 160(a2)\nfsd fs9, 168(a2)\n"
    "fsd fs10, 176(a2)\nfsd fs11, 184(a2)\n"
    "ld t0, 0(sp)\nsd t0, 192(a2)\nld t0, 8(sp)\nsd t0, 200(a2)\n"
    "ld t0, 16(sp)\nsd t0, 208(a2)\nld t0, 24(sp)\nsd t0, 216(a2)\n"
    "ld s0, 152(sp)\nld s1, 160(sp)\nld s2, 168(sp)\nld s3, 176(sp)\nld s4, 184(sp)\n"
    "ld s5, 192(sp)\nld s6, 200(sp)\nld s7, 208(sp)\nld s8, 216(sp)\nld s9, 224(sp)\n"
    "ld s10, 232(sp)\nld s11, 240(sp)\n"
    "fld fs0, 56(sp)\nfld fs1, 64(sp)\nfld fs2, 72(sp)\nfld fs3, 80(sp)\nfld fs4, 88(sp)\n"
    "fld fs5, 96(sp)\nfld fs6, 104(sp)\nfld fs7, 112(sp)\nfld fs8, 120(sp)\nfld fs9, 128(sp)\n"
    "fld fs10, 136(sp)\nfld fs11, 144(sp)\n"
    "ld ra, 248(sp)\naddi sp, sp, 256\nret\n");
// What a callee may leave: every caller-saved general and f register
// changed.
#define CLOBBER()                                                                                  \
  __asm__ volatile(                                                                                \
      "li t0, -1\nli t1, -1\nli t2, -1\nli t3, -1\nli t4, -1\nli t5, -1\nli t6, -1\n"              \
      "li a1, -1\nli a2, -1\nli a3, -1\nli a4, -1\nli a5, -1\nli a6, -1\nli a7, -1\n"              \
      "fmv.d.x ft0, t0\nfmv.d.x ft1, t0\nfmv.d.x ft2, t0\nfmv.d.x ft3, t0\nfmv.d.x ft11, t0\n"     \
      "fmv.d.x fa1, t0\nfmv.d.x fa2, t0\nfmv.d.x fa7, t0"                                          \
      :                                                                                            \
      :                                                                                            \
      : "t0", "t1", "t2", "t3", "t4", "t5", "t6", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "ft0", \
        "ft1", "ft2", "ft3", "ft11", "fa1", "fa2", "fa7")
#define SP(sp) __asm__ volatile("mv %0, sp" : "=r"(sp))
#endif
#define KEPT (sizeof kept_names / sizeof kept_names[0])

// libm's NAME: the next definition after this program's own.
static double libm(const char* name, double t) {
  double (*real)(double);
  void* address = dlsym(RTLD_NEXT, name);
  memcpy(&real, &address, sizeof real);
  return real(t);
}

// A function that calls another has sp 16-byte aligned in its body
// exactly when its caller called it so.
#define INTERPOSED(name)                            \
  __attribute__((noinline)) double name(double t) { \
    uintptr_t sp;                                   \
    SP(sp);                                         \
    if (sp % 16) misaligned = 1;                    \
    double r = libm(#name, t);                      \
    CLOBBER();                                      \
    return r;                                       \
  }
INTERPOSED(expm1)
INTERPOSED(exp)

// One call of F, as a caller sees it; 1 if anything was wrong.
static int check(function f, const char* name, double x, double mu, int mode, double want) {
  uint64_t canaries[KEPT + FRAME], kept[KEPT + FRAME];
  for (size_t k = 0; k < KEPT + FRAME; k++) canaries[k] = 0x0123456789abcdefULL * (2 * k + 3);
  int wrong = 0;
  misaligned = 0;
  feclearexcept(FE_ALL_EXCEPT);
  feraiseexcept(FE_OVERFLOW);  // the caller's, which the call must leave raised
  double got = checked_call(f, x, mu, canaries, kept);
  int overflow = fetestexcept(FE_OVERFLOW) != 0;
  if (memcmp(&got, &want, sizeof got))
    printf("%s(%g, %g) in mode %d = %a, not %a\n", name, x, mu, mode, got, want), wrong = 1;
  for (size_t k = 0; k < KEPT; k++)
    if (kept[k] != canaries[k])
      printf("%s(%g, %g) changed the caller's %s\n", name, x, mu, kept_names[k]), wrong = 1;
  for (size_t k = 0; k < FRAME; k++)
    if (kept[KEPT + k] != canaries[KEPT + k])
      printf("%s(%g, %g) wrote the caller's frame at sp+%zu\n", name, x, mu, 8 * k), wrong = 1;
  if (misaligned)
    printf("%s(%g, %g) called libm with sp not 16-byte aligned\n", name, x, mu), wrong = 1;
  if (!overflow) printf("%s(%g, %g) cleared the caller's overflow flag\n", name, x, mu), wrong = 1;
  if (fegetround() != mode)
    printf("%s(%g, %g) changed the rounding mode\n", name, x, mu), wrong = 1;
  return wrong;
}

int main(int argc, char** argv) {
  if (argc != 2) return fprintf(stderr, "usage: misbehaves LIBRARY\n"), 2;
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) return fprintf(stderr, "%s\n", dlerror()), 2;
  double* writable = dlsym(library, "one_in_data");
  if (writable) *writable = 2.0;
  static const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  static const double inputs[][2] = {{1.0, 2.0}, {-1.0, 1.0}, {3.0, 0.5}};
  int wrong = 0;
  for (int q = 0; q < 2; q++) {
    const char* name = q ? "Q" : "P";
    function f;
    void* address = dlsym(library, q ? "vmq_cdf_exponential_Q" : "vmq_cdf_exponential_P");
    memcpy(&f, &address, sizeof f);
    for (size_t m = 0; m < sizeof modes / sizeof modes[0]; m++)
      for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; i++) {
        fesetround(modes[m]);
        // The contract, with libm's own values at the quotient in this mode.
        volatile double x = inputs[i][0], mu = inputs[i][1];
        double t = -x / mu;
        double want = x < 0 ? (q ? 1.0 : 0.0) : q ? libm("exp", t) : -libm("expm1", t);
        wrong |= check(f, name, x, mu, modes[m], want);
      }
    // The division's own flag: a finite x > 0 over a zero mu divides by zero.
    // Through checked_call too: a library that changes a callee-saved
    // register must not change this program's own.
    fesetround(FE_TONEAREST);
    feclearexcept(FE_ALL_EXCEPT);
    uint64_t canaries[KEPT + FRAME] = {0}, kept[KEPT + FRAME];
    checked_call(f, 1.0, 0.0, canaries, kept);
    if (!fetestexcept(FE_DIVBYZERO)) printf("%s(1, 0) raised no divide-by-zero\n", name), wrong = 1;
  }
  puts(wrong ? "misbehaves" : "behaves");
  return wrong;
}
