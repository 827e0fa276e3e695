/* SPDX-License-Identifier: MIT */
/*
 * The reference every rounding check compares with, for C and C++ tests:
 * the quotient (-x)/mu correctly rounded in a given IEEE rounding mode,
 * worked out in integer arithmetic, and the two tails formed from it with
 * this platform's expm1 and exp.
 *
 * The quotient does not come from the compiler's division: a test built
 * with x87 arithmetic would divide to a 64-bit significand and round again
 * on the store, exactly the double rounding the library must not do, and a
 * reference computed that way would agree with a library that does it. The
 * significands are divided bit by bit in 64-bit integers and rounded once,
 * to 53 bits or to the fewer bits of a subnormal, so the reference is the
 * same whatever the compiler's floating-point precision. Only frexp and
 * ldexp touch doubles, and both are exact here.
 */
#ifndef VMQ_TESTS_REFERENCE_H
#define VMQ_TESTS_REFERENCE_H

#include <fenv.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#if DBL_MANT_DIG != 53 || DBL_MAX_EXP != 1024 || DBL_MIN_EXP != -1021
#error "the reference quotient assumes IEEE binary64 doubles"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The rounding directions, independent of which of them fenv.h offers. */
enum vmq_ref_rounding { vmq_ref_to_nearest, vmq_ref_upward, vmq_ref_downward, vmq_ref_toward_zero };

/* FE_* as a vmq_ref_rounding: the mode a test asked for, never the mode
 * fegetround reports after a call, which a faulty library may have
 * changed. */
static inline enum vmq_ref_rounding vmq_ref_rounding_of(int fe_mode) {
  (void)fe_mode; /* unused where fenv.h has round-to-nearest alone */
#ifdef FE_UPWARD
  if (fe_mode == FE_UPWARD) {
    return vmq_ref_upward;
  }
#endif
#ifdef FE_DOWNWARD
  if (fe_mode == FE_DOWNWARD) {
    return vmq_ref_downward;
  }
#endif
#ifdef FE_TOWARDZERO
  if (fe_mode == FE_TOWARDZERO) {
    return vmq_ref_toward_zero;
  }
#endif
  return vmq_ref_to_nearest;
}

/* IEEE 754's exception flags, independent of which of them fenv.h
 * defines and of the bits it gives them. */
enum vmq_ref_flag {
  vmq_ref_invalid = 1,
  vmq_ref_divbyzero = 2,
  vmq_ref_overflow = 4,
  vmq_ref_underflow = 8,
  vmq_ref_inexact = 16
};

/* Whether a NaN signals, from its bits: its quiet bit (the significand's
 * first) differs from that of this platform's quiet NaN, NAN. Debian's
 * MIPS and HPPA keep the legacy encoding, where a set quiet bit signals;
 * reading it from NAN covers both. No floating-point operation is done. */
static inline int vmq_ref_is_signaling_nan(double d) {
  const double quiet = (double)NAN;
  uint64_t bits = 0;
  uint64_t quiet_bits = 0;
  memcpy(&bits, &d, sizeof bits);
  memcpy(&quiet_bits, &quiet, sizeof quiet_bits);
  const uint64_t exponent = UINT64_C(0x7ff0000000000000);
  const uint64_t quiet_bit = UINT64_C(0x0008000000000000);
  const uint64_t fraction = UINT64_C(0x000fffffffffffff);
  return (bits & exponent) == exponent && (bits & fraction) != 0 &&
         (bits & quiet_bit) != (quiet_bits & quiet_bit);
}

/* a/b rounded once in the given direction, and the flags IEEE 754 has that
 * division raise, as vmq_ref_flag bits in *flags: invalid for 0/0, inf/inf
 * and a signaling NaN operand; divide-by-zero for a finite nonzero a over a
 * zero b; inexact when the quotient is not exact, overflow with it when the
 * rounded quotient is past DBL_MAX (rounded to an infinity or to DBL_MAX),
 * and underflow with it when the exact quotient is tiny (below DBL_MIN in
 * magnitude). IEEE lets a machine detect tininess before rounding or after
 * it; the two differ only for a quotient that rounds to +-DBL_MIN, which
 * a test that compares flags must not divide. */
static inline double vmq_ref_divide_raising(double a, double b, enum vmq_ref_rounding rounding,
                                            int* flags) {
  *flags = 0;
  /* NaNs, zeros and infinities give exact results (NaN, 0, inf), which no
   * precision changes: the hardware's division is right for them (its
   * flags are not asked for: they are set by the rules above). != and ==
   * are quiet comparisons, and fabs only clears a bit; no NaN reaches >. */
  if (a != a || b != b || a == 0 || b == 0 || fabs(a) > DBL_MAX || fabs(b) > DBL_MAX) {
    const int a_nan = a != a;
    const int b_nan = b != b;
    const int a_inf = !a_nan && fabs(a) > DBL_MAX;
    const int b_inf = !b_nan && fabs(b) > DBL_MAX;
    if (a_nan || b_nan) {
      *flags = vmq_ref_is_signaling_nan(a) || vmq_ref_is_signaling_nan(b) ? vmq_ref_invalid : 0;
    } else if ((a == 0 && b == 0) || (a_inf && b_inf)) {
      *flags = vmq_ref_invalid;
    } else if (b == 0 && !a_inf) {
      *flags = vmq_ref_divbyzero;
    }
    return a / b;
  }
  const int negative = (a < 0) != (b < 0);
  int ea = 0;
  int eb = 0;
  /* |a| = n * 2^(ea - 53) and |b| = d * 2^(eb - 53), with 53-bit n and d. */
  uint64_t n = (uint64_t)ldexp(frexp(fabs(a), &ea), 53);
  const uint64_t d = (uint64_t)ldexp(frexp(fabs(b), &eb), 53);
  int e = ea - eb; /* |a/b| = (n/d) * 2^e, and n/d lies in [1, 2) after this: */
  if (n < d) {
    n <<= 1;
    e -= 1;
  }
  /* 56 bits of n/d (the leading one, 52 more, a guard and a round bit),
   * and whether anything is left over. */
  uint64_t q = 0;
  uint64_t r = n;
  for (int i = 0; i < 56; ++i) {
    q <<= 1;
    if (r >= d) {
      r -= d;
      q |= 1;
    }
    r <<= 1;
  }
  const int sticky_tail = r != 0;

  /* |a/b| = q * 2^(e - 55). A normal result keeps 53 bits; a subnormal one
   * keeps the bits at or above 2^-1074, which is e + 1075 of them. */
  const int precision = e >= DBL_MIN_EXP - 1 ? 53 : e + 1075;
  uint64_t kept = 0;
  int round_bit = 0;
  int sticky = 1;
  if (precision >= 1) {
    const int shift = 56 - precision;
    kept = q >> shift;
    round_bit = (int)((q >> (shift - 1)) & 1U);
    sticky = (q & ((UINT64_C(1) << (shift - 1)) - 1U)) != 0 || sticky_tail;
  } else if (precision == 0) {
    round_bit = 1; /* q's leading bit is worth exactly half the smallest subnormal */
    sticky = (q & ((UINT64_C(1) << 55) - 1U)) != 0 || sticky_tail;
  }
  int up = 0;
  switch (rounding) {
    case vmq_ref_to_nearest:
      up = round_bit && (sticky || (kept & 1U) != 0);
      break;
    case vmq_ref_upward:
      up = !negative && (round_bit || sticky);
      break;
    case vmq_ref_downward:
      up = negative && (round_bit || sticky);
      break;
    case vmq_ref_toward_zero:
      up = 0;
      break;
  }
  kept += (uint64_t)up;
  if (round_bit || sticky) {
    *flags |= vmq_ref_inexact;
    if (precision < 53) {
      *flags |= vmq_ref_underflow;
    }
  }

  double magnitude;
  if (kept == 0) {
    /* Not (double)kept: where the conversion from a 64-bit integer is done
     * in software (32-bit PowerPC), it may subtract a bias and give -0 in
     * the downward mode. */
    magnitude = 0.0;
  } else if (precision < 53) {
    magnitude = ldexp((double)kept, -1074); /* a carry into 2^52 is DBL_MIN: still exact */
  } else {
    if (kept >> 53 != 0) { /* the carry made it 2^53: renormalise */
      kept >>= 1;
      e += 1;
    }
    if (e > DBL_MAX_EXP - 1) {
      const int to_infinity = rounding == vmq_ref_to_nearest ||
                              (rounding == vmq_ref_upward && !negative) ||
                              (rounding == vmq_ref_downward && negative);
      magnitude = to_infinity ? HUGE_VAL : DBL_MAX;
      *flags |= vmq_ref_overflow | vmq_ref_inexact;
    } else {
      magnitude = ldexp((double)kept, e - 52);
    }
  }
  return negative ? -magnitude : magnitude;
}

/* a/b rounded once in the given direction. */
static inline double vmq_ref_divide(double a, double b, enum vmq_ref_rounding rounding) {
  int flags = 0;
  return vmq_ref_divide_raising(a, b, rounding, &flags);
}

/* How this platform's division rounds when the mode is `mode`: as the
 * target table (cmake/toolchains/targets.txt, column "division") declares
 * it for this target, never as a probe finds it. A probe would follow a
 * division that ignores the mode, and a library that does too would pass.
 * Soft-float Debian armel declares "software": libgcc's division rounds to
 * nearest in every mode (and raises no flag). */
#if !defined(VMQ_TEST_SOFTWARE_DIVISION)
#error "the build defines VMQ_TEST_SOFTWARE_DIVISION (0 or 1) from the target table"
#endif
static inline enum vmq_ref_rounding vmq_ref_division_rounding(enum vmq_ref_rounding mode) {
#if VMQ_TEST_SOFTWARE_DIVISION
  (void)mode;
  return vmq_ref_to_nearest;
#else
  return mode;
#endif
}

/* The quotient t = (-x)/mu of the tails, rounded as this platform's
 * division rounds in `mode`. */
static inline double vmq_ref_quotient(double x, double mu, enum vmq_ref_rounding mode) {
  return vmq_ref_divide(-x, mu, vmq_ref_division_rounding(mode));
}

/* The flags that division raises, as vmq_ref_flag bits: IEEE's, or none
 * where the target table declares the division software. The sign flip of
 * x is exact and raises nothing (a NaN keeps its signaling bit). */
static inline int vmq_ref_quotient_flags(double x, double mu, enum vmq_ref_rounding mode) {
  int flags = 0;
  (void)vmq_ref_divide_raising(-x, mu, vmq_ref_division_rounding(mode), &flags);
  return VMQ_TEST_SOFTWARE_DIVISION ? 0 : flags;
}

/* The tails as the library must give them in `mode`, which must be the
 * current rounding mode (libm is called in it): the constants for x < 0,
 * else this platform's expm1 and exp at the reference quotient. volatile
 * keeps each libm call at run time, and makes an x87 result a double
 * before P's negation, as the library's is: a caller built for x87 would
 * otherwise negate the extended result and round it the other way in the
 * directed modes. */
static inline double vmq_ref_lower_tail(double x, double mu, enum vmq_ref_rounding mode) {
  if (isless(x, 0.0)) {
    return +0.0;
  }
  volatile double t = vmq_ref_quotient(x, mu, mode);
  volatile double expm1_t = expm1(t);
  volatile double P = -expm1_t;
  return P;
}

static inline double vmq_ref_upper_tail(double x, double mu, enum vmq_ref_rounding mode) {
  if (isless(x, 0.0)) {
    return 1.0;
  }
  volatile double t = vmq_ref_quotient(x, mu, mode);
  volatile double Q = exp(t);
  return Q;
}

#ifdef __cplusplus
}
#endif

#endif /* VMQ_TESTS_REFERENCE_H */
