/* SPDX-License-Identifier: MIT */
/*
 * A consumer built as MSVC users build theirs: compiled by clang-cl for
 * the MSVC ABI against the installed header, linked by lld-link with the
 * installed import library vmq.lib. No MSVC runtime is at hand here, so it
 * takes printf from msvcrt.dll and ExitProcess from kernel32.dll itself,
 * through MinGW-w64's import libraries, and starts at main.
 */
#include <vmq/cdf/exponential.h>

int printf(const char* format, ...);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* The MSVC compiler marks any use of floating point with a reference to
 * _fltused, which the MSVC runtime would define. */
int _fltused = 0;

static unsigned long long bits_of(double d) {
  union {
    double d;
    unsigned long long u;
  } v;
  v.d = d;
  return v.u;
}

int main(void) {
  const unsigned long long P = bits_of(vmq_cdf_exponential_P(1.0, 1.0));
  const unsigned long long Q = bits_of(vmq_cdf_exponential_Q(1.0, 1.0));
  printf("P(1, 1) = %016llx, Q(1, 1) = %016llx\n", P, Q);
  /* 0x1.43a54e4e98864p-1 and 0x1.78b56362cef38p-2: 1 - 1/e and 1/e. */
  ExitProcess(P == 0x3fe43a54e4e98864ULL && Q == 0x3fd78b56362cef38ULL ? 0U : 1U);
  return 0;
}
