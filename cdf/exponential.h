/* SPDX-License-Identifier: MIT */
/*
 * vmq: cumulative distribution functions of the exponential distribution.
 *
 * The distribution is parameterised by its mean mu (not its rate 1/mu):
 *
 *   vmq_cdf_exponential_P(x, mu) = Pr(X <= x) = 1 - exp(-x/mu)   lower tail
 *   vmq_cdf_exponential_Q(x, mu) = Pr(X >  x) =     exp(-x/mu)   upper tail
 *
 * Both functions are pure, reentrant and thread-safe; neither allocates.
 *
 * - x < 0 (including -inf): P is +0.0 and Q is 1.0 exactly, whatever mu is,
 *   even NaN. -0.0 is not negative: it takes the formula path, and
 *   P(-0.0, mu) is -0.0 for mu > 0.
 * - Otherwise both are computed from the rounded quotient t = (-x)/mu:
 *   P = -expm1(t), Q = exp(t). P keeps full relative precision for tiny
 *   x/mu (P(1e-20, 1) is 1e-20, not 0).
 * - mu is never validated. mu < 0 gives results outside [0, 1] (P < 0,
 *   Q > 1, up to -inf and +inf); mu = +0.0 with x > 0 gives P = 1, Q = +0;
 *   mu = +inf with finite x gives P = +0, Q = 1; 0/0, inf/inf and a NaN
 *   x or mu give NaN. Results are never clamped.
 * - Floating-point status flags and errno are neither read, set nor cleared
 *   by these functions: what the division raises (divide-by-zero, invalid)
 *   and what exp/expm1 raise or set (overflow, underflow, ERANGE) reach the
 *   caller unchanged.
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

/* Lower tail Pr(X <= x) of the exponential distribution with mean mu. */
VMQ_API double vmq_cdf_exponential_P(double x, double mu) VMQ_NOEXCEPT;

/* Upper tail Pr(X > x) of the exponential distribution with mean mu. */
VMQ_API double vmq_cdf_exponential_Q(double x, double mu) VMQ_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VMQ_CDF_EXPONENTIAL_H */
