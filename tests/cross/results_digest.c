/* SPDX-License-Identifier: MIT */
/*
 * Prints a digest of the library's results, so that builds for different
 * targets can be compared bit for bit by comparing a few lines of text:
 *
 *   results_digest [--dump] random N       N seeded pseudo-random inputs
 *   results_digest [--dump] oracle FILE    the inputs of the reference table
 *   results_digest compare HOST TARGET     compares two of its outputs
 *
 * For each IEEE rounding mode it prints the number of inputs, two 64-bit
 * FNV-1a hashes, taken over integers so that the byte order of the target
 * does not enter: one of the quotients t = (-x)/mu, which IEEE division
 * fixes on every target, and one of the results P and Q, which also depend
 * on the target's exp and expm1; it counts the results that differ from
 * that libm's own -expm1(t) and exp(t) at the quotient t rounded as the
 * target's division is declared to round (tests/reference.h), and the
 * calls that leave another rounding mode behind, which must be none; and
 * it says how the target's division is declared to round in that mode (a
 * software division may round to nearest in every mode), so that
 * quotients are compared only where the two divisions round alike. With
 * --dump before the input set it prints every quotient and result instead,
 * to find where two targets differ.
 *
 * compare reads two digests of the same input set (a host's and a
 * target's) and exits 1 if the quotients differ in a mode whose division
 * rounds alike on both, or if the target's results differ from its own
 * libm; it prints in which modes the results differ. Given two --dump
 * outputs, it prints how many results differ, and exits 1 only if the
 * inputs do not match.
 */
#include <fenv.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vmq/cdf/exponential.h>

#include "../reference.h"

static uint64_t bits_of(double d) {
  uint64_t u;
  memcpy(&u, &d, sizeof u);
  return u;
}

static double from_bits(uint64_t u) {
  double d;
  memcpy(&d, &u, sizeof d);
  return d;
}

/* splitmix64: a small generator with the same sequence on every target. */
static uint64_t next_random(uint64_t* state) {
  uint64_t z = (*state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

/* Uniform in [0, 1) from 53 random bits: exact, so the same on every target. */
static double unit_interval(uint64_t* state) {
  return (double)(next_random(state) >> 11) * 0x1p-53;
}

/* Means spread over 2^-20..2^20, x/mu over 2^-60..2^10, exact by ldexp;
 * one input in eight is a raw bit pattern, specials included. */
static void random_input(uint64_t* state, double* x, double* mu) {
  if ((next_random(state) & 7) == 0) {
    *x = from_bits(next_random(state));
    *mu = from_bits(next_random(state));
    return;
  }
  /* One draw per statement: the order of evaluation of function arguments
   * differs between compilers and targets. */
  const double mu_significand = 1.0 + unit_interval(state);
  const int mu_exponent = (int)(next_random(state) % 41) - 20;
  const double ratio_significand = 1.0 + unit_interval(state);
  const int ratio_exponent = (int)(next_random(state) % 71) - 60;
  *mu = ldexp(mu_significand, mu_exponent);
  *x = ldexp(ratio_significand, ratio_exponent) * *mu;
}

struct digest {
  uint64_t quotients;
  uint64_t results;
  unsigned long count;
  unsigned long libm_mismatches;
};

static void add_bits(uint64_t* hash, uint64_t u) {
  for (int i = 0; i < 8; ++i) {
    *hash ^= (u >> (8 * i)) & 0xff;
    *hash *= 0x100000001b3ULL;
  }
}

/* Any NaN (the only value unequal to itself) counts as the same NaN:
 * payloads are libm's business. MinGW's isnan macro trips -Wfloat-conversion. */
static uint64_t canonical_bits(double d) { return d != d ? 0x7ff8000000000000ULL : bits_of(d); }

static const struct {
  const char* name;
  int mode;
} modes[] = {{"to-nearest", FE_TONEAREST},
#ifdef FE_UPWARD /* a mode fenv.h does not define is left out */
             {"upward", FE_UPWARD},
#endif
#ifdef FE_DOWNWARD
             {"downward", FE_DOWNWARD},
#endif
#ifdef FE_TOWARDZERO
             {"toward-zero", FE_TOWARDZERO}
#endif
};
enum { mode_count = sizeof modes / sizeof modes[0] };

/* How this platform's division rounds in MODE, as the target table
 * declares it (tests/reference.h): the mode's own name, or another where
 * the division ignores the mode. */
static const char* division_rounding_name(int mode) {
  static const char* const names[] = {"to-nearest", "upward", "downward", "toward-zero"};
  return names[vmq_ref_division_rounding(vmq_ref_rounding_of(mode))];
}

static int dump = 0;
static struct digest digests[mode_count];

/* The results of one input in mode M, which is the current mode. */
static void evaluate_in_mode(int m, double x, double mu) {
  /* The results must be this target's libm at the quotient rounded as its
   * division is declared to round in this mode (reference.h). */
  const enum vmq_ref_rounding rounding = vmq_ref_rounding_of(modes[m].mode);
  const double want_P = vmq_ref_lower_tail(x, mu, rounding);
  const double want_Q = vmq_ref_upper_tail(x, mu, rounding);
  const double P = vmq_cdf_exponential_P(x, mu);
  const double Q = vmq_cdf_exponential_Q(x, mu);
  const int mode_kept = fegetround() == modes[m].mode;
  if (!mode_kept) {
    fesetround(modes[m].mode);
  }
  /* volatile: evaluated at run time, in this mode. The hashed quotient is
   * this target's own division. */
  volatile double vx = x;
  volatile double vmu = mu;
  volatile double t = -vx / vmu;
  if (dump) {
    /* %a and integers print exactly, in any rounding mode. */
    printf("%s %a %a t=%016llx P=%016llx Q=%016llx\n", modes[m].name, x, mu,
           (unsigned long long)canonical_bits(t), (unsigned long long)canonical_bits(P),
           (unsigned long long)canonical_bits(Q));
  }
  add_bits(&digests[m].quotients, canonical_bits(t));
  add_bits(&digests[m].results, canonical_bits(P));
  add_bits(&digests[m].results, canonical_bits(Q));
  if (!mode_kept || canonical_bits(P) != canonical_bits(want_P) ||
      canonical_bits(Q) != canonical_bits(want_Q)) {
    ++digests[m].libm_mismatches;
  }
  ++digests[m].count;
}

/* Inputs are evaluated in batches, one rounding mode at a time over the
 * whole batch. Changing the mode can cost far more than the calls do:
 * MinGW-w64's fesetround runs cpuid every time, which a virtual machine
 * traps. The inputs themselves are made and read in round-to-nearest
 * (1.0 + u rounds, and so does strtod). Each mode's hashes take the inputs
 * in their order; a dump lists a batch's lines mode by mode. */
enum { batch_size = 4096 };
static double batch_x[batch_size];
static double batch_mu[batch_size];
static int batch_count = 0;

static void evaluate_batch(void) {
  for (int m = 0; m < mode_count; ++m) {
    fesetround(modes[m].mode);
    for (int i = 0; i < batch_count; ++i) {
      evaluate_in_mode(m, batch_x[i], batch_mu[i]);
    }
  }
  fesetround(FE_TONEAREST);
  batch_count = 0;
}

static void evaluate(double x, double mu) {
  batch_x[batch_count] = x;
  batch_mu[batch_count] = mu;
  if (++batch_count == batch_size) {
    evaluate_batch();
  }
}

static int oracle_inputs(const char* path) {
  FILE* in = fopen(path, "r");
  if (in == NULL) {
    perror(path);
    return 1;
  }
  char line[512];
  char regime[64];
  char xs[64];
  char mus[64];
  while (fgets(line, sizeof line, in) != NULL) {
    if (line[0] == '#' || sscanf(line, "%63s %63s %63s", regime, xs, mus) != 3) {
      continue;
    }
    evaluate(strtod(xs, NULL), strtod(mus, NULL));
  }
  fclose(in);
  return 0;
}

static FILE* open_or_complain(const char* path) {
  FILE* in = fopen(path, "r");
  if (in == NULL) {
    perror(path);
  }
  return in;
}

/* One line of a digest: the fields main prints. */
struct summary_line {
  char mode[16];
  unsigned long inputs;
  unsigned long long quotients;
  unsigned long long results;
  unsigned long libm_mismatches;
  char division[16];
};

static int read_summary_line(FILE* in, struct summary_line* line) {
  return fscanf(
             in,
             " mode=%15s inputs=%lu quotients=%llx results=%llx libm_mismatches=%lu division=%15s",
             line->mode, &line->inputs, &line->quotients, &line->results, &line->libm_mismatches,
             line->division) == 6;
}

/* Appends " WORD" to TEXT, which holds SIZE bytes, where it fits. */
static void append_word(char* text, size_t size, const char* word) {
  if (strlen(text) + strlen(word) + 2 < size) {
    strcat(text, " ");
    strcat(text, word);
  }
}

/* A mode the target's fenv.h does not have (WebAssembly has round-to-
 * nearest alone) is left out of its digest; the host's lines for it are
 * skipped. */
static int compare_summaries(FILE* host, FILE* target) {
  struct summary_line h;
  struct summary_line t[mode_count + 1];
  int target_lines = 0;
  while (target_lines <= mode_count && read_summary_line(target, &t[target_lines])) {
    ++target_lines;
  }
  int status = 0;
  int matched = 0;
  char results_differ[64] = "";
  /* The modes whose quotients differ, and those not compared. */
  char quotients_differ[64] = "";
  char not_compared[64] = "";
  char not_compared_why[64] = "";
  while (read_summary_line(host, &h)) {
    const struct summary_line* m = NULL;
    for (int i = 0; i < target_lines; ++i) {
      if (strcmp(t[i].mode, h.mode) == 0) {
        m = &t[i];
      }
    }
    if (m == NULL) {
      printf("%s: not on the target\n", h.mode);
      continue;
    }
    ++matched;
    if (h.inputs != m->inputs) {
      printf("%s: the two digests are not of the same inputs\n", h.mode);
      return 1;
    }
    /* A division that ignores the mode (software division) is compared
     * only in the mode it does follow. */
    if (strcmp(m->division, m->mode) == 0 && strcmp(h.division, h.mode) == 0) {
      if (h.quotients != m->quotients) {
        printf("%s: the quotients differ\n", m->mode);
        append_word(quotients_differ, sizeof quotients_differ, m->mode);
        status = 1;
      }
    } else {
      printf("%s: quotients not compared, the target's division rounds %s\n", m->mode, m->division);
      append_word(not_compared, sizeof not_compared, m->mode);
      snprintf(not_compared_why, sizeof not_compared_why, "%s", m->division);
    }
    if (m->libm_mismatches != 0) {
      printf("%s: %lu results differ from the target's own libm at the quotient\n", m->mode,
             m->libm_mismatches);
      status = 1;
    }
    if (h.results != m->results) {
      append_word(results_differ, sizeof results_differ, m->mode);
    }
  }
  if (matched == 0 || matched != target_lines) {
    printf("the two digests are not of the same modes\n");
    return 1;
  }
  /* The verdict is the exit status; these lines say what it rests on: the
   * quotients (as expected, differ, or not compared where the target's
   * division is declared to round otherwise), then the results. */
  if (quotients_differ[0]) {
    printf("quotients DIFFER in:%s\n", quotients_differ);
  } else if (not_compared[0]) {
    printf(
        "quotients as expected where compared; not compared in%s (the target's division is "
        "declared software, and rounds %s in every mode)\n",
        not_compared, not_compared_why);
  } else {
    printf("quotients as expected\n");
  }
  printf("results %s%s\n",
         results_differ[0] ? "differ from the host's in:" : "identical to the host's",
         results_differ);
  return status;
}

/* Whether two hex-float texts are the same input: C libraries print a
 * subnormal differently (0x0.0000000001d63p-1022, 0x1.d63p-1066). */
static int same_number(const char* a, const char* b) {
  return canonical_bits(strtod(a, NULL)) == canonical_bits(strtod(b, NULL));
}

static int compare_dumps(FILE* host, FILE* target) {
  char h[256];
  char t[256];
  /* The modes the target's dump has. */
  char target_modes[mode_count][16];
  int target_mode_count = 0;
  while (fgets(t, sizeof t, target) != NULL) {
    char mode[16];
    int known = 0;
    if (sscanf(t, "%15s", mode) != 1) {
      continue;
    }
    for (int i = 0; i < target_mode_count; ++i) {
      known = known || strcmp(target_modes[i], mode) == 0;
    }
    if (!known && target_mode_count < mode_count) {
      strcpy(target_modes[target_mode_count++], mode);
    }
  }
  rewind(target);
  unsigned long total = 0;
  unsigned long P = 0;
  unsigned long Q = 0;
  unsigned long nearest_total = 0;
  unsigned long nearest_P = 0;
  unsigned long nearest_Q = 0;
  while (fgets(h, sizeof h, host) != NULL) {
    char hm[16], tm[16], hx[40], tx[40], hmu[40], tmu[40];
    unsigned long long hq, tq, hP, tP, hQ, tQ;
    if (sscanf(h, "%15s %39s %39s t=%llx P=%llx Q=%llx", hm, hx, hmu, &hq, &hP, &hQ) != 6) {
      printf("the host's dump has a line of another form: %s", h);
      return 1;
    }
    int on_target = 0;
    for (int i = 0; i < target_mode_count; ++i) {
      on_target = on_target || strcmp(target_modes[i], hm) == 0;
    }
    if (!on_target) {
      continue;
    }
    if (fgets(t, sizeof t, target) == NULL) {
      printf("the target's dump is shorter than the host's\n");
      return 1;
    }
    if (sscanf(t, "%15s %39s %39s t=%llx P=%llx Q=%llx", tm, tx, tmu, &tq, &tP, &tQ) != 6 ||
        strcmp(hm, tm) != 0 || !same_number(hx, tx) || !same_number(hmu, tmu)) {
      printf("the dumps are not of the same inputs: %s", h);
      return 1;
    }
    ++total;
    P += hP != tP;
    Q += hQ != tQ;
    if (strcmp(hm, "to-nearest") == 0) {
      ++nearest_total;
      nearest_P += hP != tP;
      nearest_Q += hQ != tQ;
    }
  }
  if (fgets(t, sizeof t, target) != NULL || total == 0) {
    printf("the dumps are not of the same inputs\n");
    return 1;
  }
  printf(
      "%lu P and %lu Q of %lu results differ from the host's (in round-to-nearest: %lu P and %lu Q "
      "of %lu)\n",
      P, Q, total, nearest_P, nearest_Q, nearest_total);
  return 0;
}

static int compare(const char* host_path, const char* target_path) {
  FILE* host = open_or_complain(host_path);
  FILE* target = open_or_complain(target_path);
  int status = 2;
  if (host != NULL && target != NULL) {
    const int c = fgetc(host);
    ungetc(c, host);
    status = c == 'm' ? compare_summaries(host, target) : compare_dumps(host, target);
  }
  if (host != NULL) {
    fclose(host);
  }
  if (target != NULL) {
    fclose(target);
  }
  return status;
}

int main(int argc, char** argv) {
  int arg = 1;
  if (argc == 4 && strcmp(argv[1], "compare") == 0) {
    return compare(argv[2], argv[3]);
  }
  if (arg < argc && strcmp(argv[arg], "--dump") == 0) {
    dump = 1;
    ++arg;
  }
  if (argc - arg != 2) {
    fprintf(stderr, "usage: %s [--dump] random N | [--dump] oracle FILE | compare HOST TARGET\n",
            argv[0]);
    return 2;
  }
  for (int m = 0; m < mode_count; ++m) {
    digests[m].quotients = 0xcbf29ce484222325ULL;
    digests[m].results = 0xcbf29ce484222325ULL;
  }
  if (strcmp(argv[arg], "random") == 0) {
    const unsigned long n = strtoul(argv[arg + 1], NULL, 10);
    uint64_t state = 20261222;
    for (unsigned long i = 0; i < n; ++i) {
      double x;
      double mu;
      random_input(&state, &x, &mu);
      evaluate(x, mu);
    }
  } else if (strcmp(argv[arg], "oracle") == 0) {
    if (oracle_inputs(argv[arg + 1]) != 0) {
      return 1;
    }
  } else {
    fprintf(stderr, "%s: unknown input set '%s'\n", argv[0], argv[arg]);
    return 2;
  }
  evaluate_batch();
  unsigned long mismatches = 0;
  for (int m = 0; m < mode_count; ++m) {
    if (!dump) {
      printf(
          "mode=%s inputs=%lu quotients=%016llx results=%016llx libm_mismatches=%lu division=%s\n",
          modes[m].name, digests[m].count, (unsigned long long)digests[m].quotients,
          (unsigned long long)digests[m].results, digests[m].libm_mismatches,
          division_rounding_name(modes[m].mode));
    }
    mismatches += digests[m].libm_mismatches;
  }
  if (mismatches != 0) {
    /* The verdict's reason goes where a failure's belongs: the digest itself
     * is on standard output. */
    fprintf(stderr,
            "%lu results over all modes are not this target's own -expm1(t) and exp(t) at the "
            "quotient t rounded in the mode, or a call changed the mode\n",
            mismatches);
  }
  return mismatches == 0 ? 0 : 1;
}
