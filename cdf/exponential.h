/* SPDX-License-Identifier: MIT */
/*
 * vmq: cumulative distribution functions of the exponential distribution.
 *
 * This comment is the contract. The build reads its tables, and the words
 * they use as the source tree's cdf/exponential_words.txt defines them, bit
 * pattern by bit pattern: the man page and the README print them, the test
 * suite checks every row against the library, and the proof
 * (docs/development.md) proves, for every pair of doubles in every rounding
 * mode, each row that does not rest on libm's accuracy.
 *
 * The distribution is parameterised by its mean mu (not its rate 1/mu):
 *
 *   vmq_cdf_exponential_P(x, mu) = Pr(X <= x) = 1 - exp(-x/mu)   lower tail
 *   vmq_cdf_exponential_Q(x, mu) = Pr(X >  x) =     exp(-x/mu)   upper tail
 *
 * Both functions are stateless and reentrant: they keep nothing between
 * calls and may run in any number of threads at once; neither allocates.
 * Their results depend on the arguments, the current rounding mode and the
 * platform's exp and expm1 only, and they raise the floating-point flags
 * and may set errno as stated below.
 *
 * Method. The sign of x is tested first, by a comparison that raises no
 * flag for a quiet NaN (see Flags). If x < 0 (including -inf), each
 * function returns its constant, the first row of the table of exact
 * results, without using mu (no operation touches it, whatever its value)
 * or calling libm.
 * Otherwise t = (-x)/mu: the negation flips the sign bit of x, and the
 * quotient is rounded once, in the current rounding mode. P is -expm1(t),
 * the platform's expm1 at t with its sign bit flipped, and Q is exp(t),
 * the platform's exp at t as it returns it. Past the sign test the results
 * depend on x and mu only through t. The order of the negation matters:
 * in round-to-nearest and toward zero -(x/mu) is the same double as t, but
 * in the upward mode it is (-x)/mu rounded downward, and in the downward
 * mode (-x)/mu rounded upward.
 *
 * Assumptions. Of the platform's exp and expm1 the functions assume only
 * these results, in every rounding mode:
 *
 *   argument | exp  | expm1
 *   ---------+------+------
 *   NaN      | NaN  | NaN
 *   -inf     | +0   | -1
 *   -0       | 1    | -0
 *   +0       | 1    | +0
 *   +inf     | +inf | +inf
 *
 * Exact results, bit for bit, in every rounding mode. A class such as
 * "> 0" is every double in it, the infinity included; "finite > 0" leaves
 * the infinity out; "any" includes the NaNs; a NaN result is any NaN;
 * x = mu is every pair (mu, mu). -expm1(t) and exp(t) are the platform's
 * functions at t, and P(1,1), Q(1,1) the results at x = mu = 1. The last
 * column ends with t, or the range t lies in. A row whose results are
 * numerals (1e-20) gives libm's own values: it holds in round-to-nearest
 * with exp and expm1 that round correctly there (glibc's do; in the
 * directed modes P may be the double next to 1e-20). Every other row
 * follows from the assumed results of exp and expm1 alone.
 *
 *   x            | mu           | P         | Q       | because
 *   -------------+--------------+-----------+---------+------------------------------------
 *   < 0          | any          | +0        | 1       | the sign test: no t
 *   NaN          | any          | NaN       | NaN     | NaN is not negative: t = NaN
 *   >= 0         | NaN          | NaN       | NaN     | t = NaN
 *   +0           | > 0          | +0        | 1       | t = -0
 *   -0           | > 0          | -0        | 1       | -0 is not negative: t = +0
 *   +0           | < 0          | -0        | 1       | t = +0
 *   -0           | < 0          | +0        | 1       | t = -0
 *   +-0          | +-0          | NaN       | NaN     | t = 0/0 = NaN
 *   > 0          | +0           | 1         | +0      | t = -inf
 *   > 0          | -0           | -inf      | +inf    | t = +inf
 *   +inf         | finite > 0   | 1         | +0      | t = -inf
 *   +inf         | finite < 0   | -inf      | +inf    | t = +inf
 *   +inf         | +-inf        | NaN       | NaN     | t = inf/inf = NaN
 *   finite > 0   | +inf         | +0        | 1       | t = -0
 *   finite > 0   | -inf         | -0        | 1       | t = +0
 *   finite > 0   | finite > 0   | -expm1(t) | exp(t)  | t from -inf to -0
 *   finite > 0   | finite < 0   | -expm1(t) | exp(t)  | mu is not validated: t from +0 to +inf
 *   x = mu       | finite > 0   | P(1,1)    | Q(1,1)  | t = -1
 *   1e-20        | 1            | 1e-20     | 1       | expm1 keeps P's relative precision
 *
 * Results are never clamped: with mu < 0 and finite x > 0, t is not
 * negative, and P = -expm1(t) and Q = exp(t) leave [0, 1] as far as libm's
 * values do: P(1, -1) is 1 - e and Q(1, -1) is e, to libm's accuracy.
 *
 * Thresholds, in round-to-nearest, as the ratio r = x/|mu| (mu = +1, or
 * mu = -1 for the last two) at which each limit is first reached; at the
 * double below r it is not. They are those of correctly rounded exp and
 * expm1 (glibc's are, there; so are MinGW-w64's). A C library that rounds
 * otherwise near them has thresholds of its own, as 32-bit x86 has:
 *
 *   limit                 | from r                | decimal            | about      | on
 *   ----------------------+-----------------------+--------------------+------------+-----------
 *   P = 1                 | 0x1.2b708872320e2p+5  | 37.429947750237048 | 54 ln 2    | all
 *   P = 1                 | 0x1.2b6f888230b8fp+5  | 37.429459588157549 |            | 32-bit x86
 *   Q subnormal           | 0x1.6232bdd7abcd3p+9  | 708.39641853226419 | 1022 ln 2  | all
 *   Q = +0                | 0x1.74910d52d3052p+9  | 745.13321910194122 | 1075 ln 2  | all
 *   Q = +inf (mu < 0)     | 0x1.62e42fefa39fp+9   | 709.78271289338409 | 1024 ln 2  | all
 *   P = -inf (mu < 0)     | 0x1.62e42fefa39fp+9   | 709.78271289338409 | 1024 ln 2  | all
 *
 * On 32-bit x86, glibc's x87 expm1 rounds twice near -37, so P reaches 1
 * a little early there; its other thresholds are the common ones.
 *
 * Accuracy. Each tail carries the error of the platform's expm1 or exp at
 * t (glibc's: within 1 ULP; MinGW-w64's expm1: up to 2 ULP from the
 * correctly rounded P); the rest is exact. Against the exact e^(-x/mu)
 * the rounding of t adds up to about |t| ULPs to Q (hundreds near
 * underflow) and less than 1 ULP to P.
 *
 * Rounding modes. In any IEEE rounding mode the result is -expm1(t) or
 * exp(t) evaluated in that mode at t rounded in that mode; how well libm
 * rounds there is libm's. On 32-bit x86 the library uses SSE2 arithmetic,
 * so t is rounded once and results leave with no excess precision. On a
 * soft-float target (Debian armel) the division is done in software that
 * rounds to nearest in every mode and raises no flags: there t is the
 * round-to-nearest quotient whatever the mode (the proof takes libgcc's
 * __aeabi_ddiv, linked into the library there, to be that division, as
 * it takes libm to meet the table above). On Alpha the library is
 * built with -mfp-rounding-mode=d, so that the division rounds in the
 * current mode (the compilers' default rounds to nearest whatever the mode
 * is), and with -mieee-with-inexact, so that an inexact quotient raises
 * inexact (their default, -mieee, does not). m68k is refused at configure
 * time: its FPU rounds a quotient in the subnormal range twice.
 *
 * Flush-to-zero and denormals-are-zero are the caller's modes (MXCSR's FZ
 * and DAZ on x86, FPCR.FZ on arm64, FPSCR.FZ on armhf, FCSR.FS on MIPS,
 * FPSCR.NI on ppc64el; arm64's FPCR.DN and FPCR.AH and armhf's FPSCR.DN,
 * which change NaN results and the sign flip of a NaN, are the caller's
 * too, and the proof assumes all of them clear, as Linux starts every
 * thread; on i386 it assumes the x87 control word rounds in the mode
 * fesetround set): the functions neither set nor clear them, and they act
 * on the division and on libm as on any code (a program linked with -ffast-math or -Ofast sets
 * both at start-up). With both set, a subnormal x or mu reads as a zero of
 * its sign, and a subnormal t or result becomes a zero. On x86-64, with
 * glibc's libm:
 *
 *   x            | mu  | P     | Q     | because
 *   -------------+-----+-------+-------+-------------------------------------------
 *   1e-310       | 1   | +0    | 1     | DAZ: x reads as +0, so t = -0
 *   -4.9e-324    | 1   | -0    | 1     | DAZ: x reads as -0, which is not negative
 *   708.5        | 1   | 1     | +0    | FTZ: exp's subnormal result becomes +0
 *
 * Flags. The functions clear no flag, change no mode and set no errno
 * themselves: after a call the caller has the flags it had, and those
 * raised as follows. The sign test raises nothing for any x but a
 * signaling NaN, for which it raises invalid where the hardware's quiet
 * comparison does (x86, arm64, armhf, MIPS, POWER, s390x); RISC-V has no
 * quiet ordered comparison, so there the compiled code reads fflags
 * before a signaling one and writes the same value back after it, and the
 * test raises nothing at all. A signaling NaN x (on Debian's mipsel and
 * mips64el, which keep MIPS's legacy NaN encoding, one whose quiet bit is
 * set) goes on to
 * the division, which raises invalid for it, so what a caller sees is the
 * same on every target with floating-point hardware (on armel, whose
 * comparisons and division are software, they raise nothing). The division
 * raises what IEEE division raises: invalid for 0/0, inf/inf and a signaling NaN,
 * divide-by-zero for finite x > 0 and mu = +-0, and overflow, underflow
 * and inexact as its result calls for. What exp and expm1 raise or set
 * (overflow, underflow, ERANGE, as the platform's libm does) reaches the
 * caller unchanged. Loading the library never changes the floating-point
 * environment.
 */
#ifndef VMQ_CDF_EXPONENTIAL_H
#define VMQ_CDF_EXPONENTIAL_H

/*
 * VMQ_API marks the exported functions. A shared build of the library
 * defines VMQ_BUILDING; its users get VMQ_SHARED from the build system
 * (the CMake target, pkg-config), which on Windows selects dllimport. The
 * library is compiled with hidden visibility, so only what carries VMQ_API
 * leaves the shared object. On ELF platforms a static archive linked into
 * another shared object does not re-export the functions. On Windows,
 * MinGW's linker exports every global symbol from a DLL that marks none
 * dllexport itself, the archive's included: link such a DLL with
 * -Wl,--exclude-libs,libvmq.a to keep them inside.
 */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(VMQ_BUILDING)
#define VMQ_API __declspec(dllexport)
#elif defined(VMQ_SHARED)
#define VMQ_API __declspec(dllimport)
#endif
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(VMQ_BUILDING) || defined(VMQ_SHARED))
#define VMQ_API __attribute__((visibility("default")))
#endif
#ifndef VMQ_API
#define VMQ_API
#endif

#if defined(__cplusplus) && __cplusplus >= 201103L
#define VMQ_NOEXCEPT noexcept
#else
#define VMQ_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* noexcept is the point from C++11 on; clang's -Wc++98-compat (part of
 * -Weverything) would flag it in every C++ user's build. */
#if defined(__clang__) && defined(__cplusplus)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wc++98-compat"
#endif

/* Lower tail Pr(X <= x) of the exponential distribution with mean mu. */
VMQ_API double vmq_cdf_exponential_P(double x, double mu) VMQ_NOEXCEPT;

/* Upper tail Pr(X > x) of the exponential distribution with mean mu. */
VMQ_API double vmq_cdf_exponential_Q(double x, double mu) VMQ_NOEXCEPT;

#if defined(__clang__) && defined(__cplusplus)
#pragma clang diagnostic pop
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VMQ_CDF_EXPONENTIAL_H */
