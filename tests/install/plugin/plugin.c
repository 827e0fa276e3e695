/* SPDX-License-Identifier: MIT */
/* A shared object that uses the static archive: its own export is the only
 * thing its dynamic table may define. */
#include <vmq/cdf/exponential.h>

#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
    double plugin_median_check(double mu) {
  return vmq_cdf_exponential_P(mu * 0.6931471805599453, mu);
}
