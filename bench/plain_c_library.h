/* SPDX-License-Identifier: MIT */
/* A plain C shared library with vmq's two lines: the benchmarks' measure of
 * what any call into a shared library costs. */
#ifndef VMQ_BENCH_PLAIN_C_LIBRARY_H
#define VMQ_BENCH_PLAIN_C_LIBRARY_H

#ifdef __cplusplus
extern "C" {
#endif

double vmq_bench_plain_P(double x, double mu);
double vmq_bench_plain_Q(double x, double mu);

#ifdef __cplusplus
}
#endif

#endif /* VMQ_BENCH_PLAIN_C_LIBRARY_H */
