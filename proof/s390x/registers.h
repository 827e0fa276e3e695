// SPDX-License-Identifier: MIT
// s390x's part of ../misbehaves.c: the call with canaries in r6-r13 and
// f8-f15 and in the two words above the register save area it gives its
// callee (the caller's frame, which the callee may not write), and what a
// callee may clobber.
#include <stdint.h>
#include <stdio.h>

double checked_call(function f, double x, double mu, uint64_t* kept);

// r6-r13 get 0x5a5a00nn, f8-f15 0x5a5a01nn, the words at 160 and 168 of its
// frame 0x5a5a0abc; kept: r6-r13, then f8-f15, then the two words.
__asm__(
    ".text\n.globl checked_call\n.type checked_call,@function\nchecked_call:\n"
    "stmg %r6,%r15,48(%r15)\nlay %r15,-416(%r15)\n"
    ".irp n,8,9,10,11,12,13,14,15\nstd %f\\n,176+8*(\\n-8)(%r15)\n"
    "llilf %r0,0x5a5a0100+\\n\nldgr %f\\n,%r0\n.endr\n"
    ".irp n,6,7,8,9,10,11,12,13\nllilf %r\\n,0x5a5a0000+\\n\n.endr\n"
    "stg %r3,240(%r15)\nllilf %r0,0x5a5a0abc\nstg %r0,160(%r15)\nstg %r0,168(%r15)\n"
    "lgr %r1,%r2\nbasr %r14,%r1\nlg %r3,240(%r15)\n"
    ".irp n,6,7,8,9,10,11,12,13\nstg %r\\n,8*(\\n-6)(%r3)\n.endr\n"
    ".irp n,8,9,10,11,12,13,14,15\nlgdr %r0,%f\\n\nstg %r0,64+8*(\\n-8)(%r3)\n"
    "ld %f\\n,176+8*(\\n-8)(%r15)\n.endr\n"
    "lg %r0,160(%r15)\nstg %r0,128(%r3)\nlg %r0,168(%r15)\nstg %r0,136(%r3)\n"
    "lmg %r6,%r15,464(%r15)\nbr %r14\n.size checked_call,.-checked_call\n");
#define KEPT 18
#define KEPT_NAME
static const char* kept_name(size_t k, char* buffer) {
  if (k >= 16) return k == 16 ? "frame word at 160" : "frame word at 168";
  snprintf(buffer, 8, "%c%zu", k < 8 ? 'r' : 'f', k < 8 ? 6 + k : k);
  return buffer;
}
static uint64_t canary(size_t k) {
  return k >= 16 ? 0x5a5a0abc : k < 8 ? 0x5a5a0000 + 6 + k : 0x5a5a0100 + k;
}
static double kept_call(function f, double x, double mu, uint64_t* kept) {
  return checked_call(f, x, mu, kept);
}
// r0-r5 and f4 as a callee may leave them, and the condition code "low".
#define CLOBBER()                                                \
  __asm__ volatile(                                              \
      "lghi %%r0,-1\nlghi %%r1,-1\nlghi %%r4,-1\nlghi %%r5,-1\n" \
      "ldgr %%f4,%%r0\nltgr %%r1,%%r1\n" ::                      \
          : "r0", "r1", "r4", "r5", "f4", "cc")
#define ONE_IN_DATA "vmq_one"
#define SP(sp) __asm__ volatile("lgr %0,%%r15" : "=r"(sp))
#define ALIGNMENT 8
