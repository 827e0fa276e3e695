/* SPDX-License-Identifier: MIT */
/*
 * On 32-bit x86 a double comes back in the x87 register st(0), where a
 * libm may leave more than a double's precision. Whether the library rounds
 * what libm returns before handing it back must not depend on which libm
 * this machine has (glibc 2.36's own exp leaves none): this program defines
 * exp and expm1 itself, returning 1 + 2^-60, which no double is, in st(0).
 * The library calls them in place of libm's (the program's definitions come
 * first). Each result must then be a double: compared where it lands, in
 * st(0), with the same result stored to a double, and with 1.0 or -1.0
 * rounded as the store rounds.
 */
#include <stdio.h>

#include <vmq/cdf/exponential.h>

#if !defined(__i386__) || !defined(__ELF__)
#error "an x86-32 ELF program: its exp and expm1 are written in x87 assembly"
#endif

/* 1 + 2^-60 as an x87 extended double: 64-bit significand with its leading
 * bit, then sign and exponent. Position-independent: the constant is found
 * from the return address of a call. */
__asm__(
    ".section .rodata\n"
    ".p2align 4\n"
    "vmq_test_excess:\n"
    ".quad 0x8000000000000010\n"
    ".short 0x3fff\n"
    ".text\n"
    ".globl exp\n"
    ".type exp, @function\n"
    "exp:\n"
    ".globl expm1\n"
    ".type expm1, @function\n"
    "expm1:\n"
    "  call 1f\n"
    "1:\n"
    "  popl %eax\n"
    "  fldt vmq_test_excess-1b(%eax)\n"
    "  ret\n"
    ".size exp, .-exp\n"
    ".size expm1, .-expm1\n");

int main(void) {
  int failures = 0;
  /* x >= 0, so that libm is called; t = -1 here, which the stand-ins do
   * not look at. */
  volatile double stored_Q = vmq_cdf_exponential_Q(1.0, 1.0);
  volatile double stored_P = vmq_cdf_exponential_P(1.0, 1.0);
  if (stored_Q != 1.0 || stored_P != -1.0) {
    printf("FAIL: the stand-ins were not called (Q = %a, P = %a)\n", stored_Q, stored_P);
    return 1;
  }
  if (vmq_cdf_exponential_Q(1.0, 1.0) != stored_Q) {
    printf("FAIL: Q returns exp's st(0) with more than a double's precision\n");
    ++failures;
  }
  if (vmq_cdf_exponential_P(1.0, 1.0) != stored_P) {
    printf("FAIL: P returns expm1's st(0) with more than a double's precision\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
