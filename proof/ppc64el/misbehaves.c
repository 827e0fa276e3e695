// SPDX-License-Identifier: MIT
// Calls a library's P and Q as a caller would, in every rounding mode, and
// says whether a caller would see anything wrong: a result other than the
// contract's, a register or stack word the caller keeps changed, the
// rounding mode changed, a constant the library reads from a word any code
// may write, a crash or a hang. Its exp and expm1, which the library's GOT
// slots bind to, are libm's with what the ABI lets a callee do besides: they
// call (so they write their caller's LR save doubleword, or s390x's register
// save area), and they clobber caller-saved registers and condition codes.
// ppc64el (ELFv2) and ppc64 (ELFv1) here; s390x/misbehaves.c gives its own
// checked_call and CLOBBER and includes this file.
//
//     misbehaves LIBRARY    prints what it saw; exits 0 only if nothing
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fenv.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

typedef double (*function)(double, double);
// F(X, MU) with each kept register (and stack word) holding a canary, each
// of which it stores in KEPT after the call.
double checked_call(function f, double x, double mu, uint64_t* kept);

#if defined(__powerpc64__)
// ELFv2 enters at the global entry with r12 = its address, and its TOC save
// doubleword is at 24; ELFv1 calls through a descriptor (entry, TOC), saves
// the TOC at 40, and its frame header and parameter save area take 112.
#if _CALL_ELF == 2
#define ENTRY                                                                 \
  ".abiversion 2\n.text\n.globl checked_call\n.type checked_call,@function\n" \
  "checked_call:\n0: addis 2,12,.TOC.-0b@ha\naddi 2,2,.TOC.-0b@l\n"           \
  ".localentry checked_call,.-checked_call\n.set toc_save,24\n.set area,32\n"
#define CALL "mtctr 3\nmr 12,3\nbctrl\n"
#define END ".size checked_call,.-checked_call\n"
#else
#define ENTRY                                                                         \
  ".text\n.globl checked_call\n.section \".opd\",\"aw\"\n.p2align 3\nchecked_call:\n" \
  ".quad .L.checked_call,.TOC.@tocbase,0\n.previous\n.type checked_call,@function\n"  \
  ".L.checked_call:\n.set toc_save,40\n.set area,112\n"
#define CALL "ld 0,0(3)\nmtctr 0\nld 2,8(3)\nbctrl\n"
#define END ".size checked_call,.-.L.checked_call\n"
#endif
// r14-r31 and f14-f31 get 0x5a5a00nn, cr2-cr4 0xabc; kept: r14-r31, then
// f14-f31, then the CR. The kept pointer (r6: each double takes a GPR's
// place too) is saved across the call.
__asm__(ENTRY
        "mflr 0\nstd 0,16(1)\nstdu 1,-512(1)\nstd 2,toc_save(1)\n"
        ".irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n"
        "std \\n,area+8*(\\n-14)(1)\nstfd \\n,area+144+8*(\\n-14)(1)\n"
        "lis \\n,0x5a5a\nori \\n,\\n,\\n\nstd \\n,area+304(1)\nlfd \\n,area+304(1)\n.endr\n"
        "mfcr 0\nstd 0,area+288(1)\nstd 6,area+296(1)\n"
        "lis 0,0x00ab\nori 0,0,0xc000\nmtcrf 0x38,0\n" CALL
        "ld 2,toc_save(1)\nld 4,area+296(1)\n"
        ".irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n"
        "std \\n,8*(\\n-14)(4)\nstfd \\n,144+8*(\\n-14)(4)\n"
        "ld \\n,area+8*(\\n-14)(1)\nlfd \\n,area+144+8*(\\n-14)(1)\n.endr\n"
        "mfcr 0\nstd 0,288(4)\nld 0,area+288(1)\nmtcrf 0x38,0\n"
        "addi 1,1,512\nld 0,16(1)\nmtlr 0\nblr\n" END);
#define KEPT 37
static const char* kept_name(size_t k, char* buffer) {
  if (k == 36) return "cr2-cr4";
  snprintf(buffer, 8, "%c%zu", k < 18 ? 'r' : 'f', 14 + k % 18);
  return buffer;
}
static uint64_t canary(size_t k) { return k == 36 ? 0x00abc000 : 0x5a5a0000 + 14 + k % 18; }
static uint64_t kept_bits(size_t k, uint64_t bits) { return k == 36 ? bits & 0x00fff000 : bits; }
// r0 and r9-r12, f0 and f13, and cr0, cr1 and cr7, as a callee may leave
// them: cr0 says "less than".
#define CLOBBER()                                                     \
  __asm__ volatile(                                                   \
      "li 9,-1\nli 10,-1\nli 11,-1\nli 12,-1\nli 0,-1\ncmpdi 0,9,0\n" \
      "cmpdi 1,9,0\ncmpdi 7,9,0\nfadd 0,1,1\nfneg 13,1\n" ::          \
          : "r0", "r9", "r10", "r11", "r12", "fr0", "fr13", "cr0", "cr1", "cr7")
#endif

// libm's NAME: the next definition after this program's own.
static double libm(const char* name, double t) {
  double (*real)(double);
  void* address = dlsym(RTLD_NEXT, name);
  memcpy(&real, &address, sizeof real);
  return real(t);
}

#define INTERPOSED(name)                            \
  __attribute__((noinline)) double name(double t) { \
    double r = libm(#name, t);                      \
    CLOBBER();                                      \
    return r;                                       \
  }
INTERPOSED(expm1)
INTERPOSED(exp)

int main(int argc, char** argv) {
  if (argc != 2) return fprintf(stderr, "usage: misbehaves LIBRARY\n"), 2;
  alarm(10);  // a library that loops is one that misbehaves
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) return fprintf(stderr, "%s\n", dlerror()), 2;
  static const double inputs[][2] = {{1.0, 3.0}, {-1.0, 1.0}, {0.5, 3.0}, {0.0, 1.0}};
  static const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  int wrong = 0;
  for (int q = 0; q < 2; q++) {
    const char* name = q ? "Q" : "P";
    function f;
    void* address = dlsym(library, q ? "vmq_cdf_exponential_Q" : "vmq_cdf_exponential_P");
    memcpy(&f, &address, sizeof f);
    for (size_t m = 0; m < sizeof modes / sizeof modes[0]; m++)
      for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; i++) {
        double x = inputs[i][0], mu = inputs[i][1];
        fesetround(modes[m]);
        // The contract, with libm's own values: what the library must return.
        volatile double vx = x, vmu = mu;
        double t = -vx / vmu;
        double want = x < 0 ? (q ? 1.0 : 0.0) : q ? libm("exp", t) : -libm("expm1", t);
        uint64_t kept[KEPT];
        double got = checked_call(f, x, mu, kept);
        int mode = fegetround();
        fesetround(FE_TONEAREST);
        if (memcmp(&got, &want, sizeof got))
          printf("%s(%g, %g) in mode %zu = %.17g, not %.17g\n", name, x, mu, m, got, want),
              wrong = 1;
        if (mode != modes[m])
          printf("%s(%g, %g) changed the rounding mode\n", name, x, mu), wrong = 1;
        char buffer[8];
        for (size_t k = 0; k < KEPT; k++)
          if (kept_bits(k, kept[k]) != canary(k))
            printf("%s(%g, %g) changed the caller's %s\n", name, x, mu, kept_name(k, buffer)),
                wrong = 1;
      }
  }
  // The wrong library that reads its 1.0 from writable data exports it.
  double* one = (double*)dlsym(library, "vmq_one");
  if (one) {
    function q;
    void* address = dlsym(library, "vmq_cdf_exponential_Q");
    memcpy(&q, &address, sizeof q);
    *one = 2.0;  // as any code of the process may
    if (q(-1.0, 1.0) != 1.0) printf("Q(-1, 1) changed with a word of writable data\n"), wrong = 1;
  }
  puts(wrong ? "misbehaves" : "behaves");
  return wrong;
}
