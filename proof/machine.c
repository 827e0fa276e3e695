/* SPDX-License-Identifier: MIT */
/*
 * Runs a function of a shared library on many inputs, for the proof's
 * comparison of a lifted model with the machine:
 *
 *   machine LIBRARY FUNCTION FE_MODE ARITY [CHECKS] < inputs
 *
 * loads LIBRARY, and for each line of standard input (ARITY hexadecimal
 * bit patterns of doubles) sets the rounding mode FE_MODE, clears the
 * flags, calls FUNCTION (double f(double) or double f(double, double)),
 * and prints the result's bit pattern, whether invalid and divide-by-zero
 * were raised, and "kept", or what the call did not keep of the caller's:
 *
 *   flags     a second call, with every flag raised before it, cleared one
 *             (the contract: the functions never clear a flag);
 *   result    that second call gave another result;
 *   mode      a call changed the rounding mode;
 *   stack     a canary array in the calling frame changed;
 *   registers values live across the call changed (the compiler keeps
 *             them in the callee-saved registers it has, the rest in the
 *             frame: no ISA's registers are named here).
 *
 * The last line is "end N", N the number of points run, so that a runner
 * that prints nothing, or stops early, is seen to.
 *
 * The program is not linked with libm: LIBRARY binds exp and expm1 through
 * its own dependencies, as a caller that does not link libm would have it,
 * and fenv.h's functions are libm's, looked up with dlsym. CHECKS, a file
 * of lines
 *
 *   bytes ADDRESS HEX        these bytes at ADDRESS (code, constants)
 *   entry NAME ADDRESS       dlsym's NAME is at ADDRESS
 *   slot ADDRESS NAME VERSION  the GOT word holds libm's NAME@VERSION
 *                            (- for the version dlsym finds)
 *
 * (addresses as in the file, the load bias added here), is checked once
 * LIBRARY is loaded, its initialisers run, and again after the last call:
 * a mismatch ends the run with exit status 3, saying which.
 *
 * Built by MinGW-w64 and run under wine, it loads a DLL with LoadLibrary
 * (its DllMain and TLS callbacks run, its base relocations and MinGW's
 * pseudo-relocations applied), looks up with GetProcAddress, takes the
 * load bias from the module's own PE header, and reads a slot line's
 * VERSION as the DLL the import is bound to. There the LIBRARY "mingwex"
 * is the runtime's own exp and expm1, linked in from libmingwex.a as the
 * DLL links them, and fenv.h's functions are MinGW-w64's, linked in too.
 */
#ifdef _WIN32
#include <math.h>
#include <windows.h>
#else
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#endif
#include <stdio.h>
#include <stdlib.h>

#include "fe_call.h"

#ifdef _WIN32
/* A path as wine's LoadLibrary and fopen take it: Z: is the Unix root. */
static const char* windows_path(const char* path) {
  static char paths[4][1024];
  static int next;
  char* out = paths[next++ % 4];
  if (path[0] != '/') {
    return path;
  }
  snprintf(out, sizeof paths[0], "Z:%s", path);
  for (char* c = out; *c; ++c) {
    if (*c == '/') {
      *c = '\\';
    }
  }
  return out;
}
#define RUNTIME_LIBM ((void*)&runtime_libm)
static const int runtime_libm = 0;
static void* open_library(const char* path) {
  if (strcmp(path, "mingwex") == 0) {
    return RUNTIME_LIBM;
  }
  return (void*)LoadLibraryA(windows_path(path));
}
static const char* open_error(void) { return "LoadLibrary failed"; }
static void* symbol_of(void* library, const char* name) {
  double (*f)(double) = NULL;
  void* address = NULL;
  if (library == RUNTIME_LIBM) {
    f = strcmp(name, "exp") == 0 ? exp : strcmp(name, "expm1") == 0 ? expm1 : NULL;
    memcpy(&address, &f, sizeof address);
    return address;
  }
  FARPROC p = GetProcAddress((HMODULE)library, name);
  memcpy(&address, &p, sizeof address);
  return address;
}
/* The load bias: where the module is, less the base its header prefers. */
static const char* load_bias(void* library) {
  const char* module = (const char*)library;
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)module;
  const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(module + dos->e_lfanew);
  return module - (uintptr_t)nt->OptionalHeader.ImageBase;
}
static void* bound_to(void* libm, const char* name, const char* dll) {
  (void)libm;
  HMODULE module = GetModuleHandleA(dll);
  return module ? symbol_of((void*)module, name) : NULL;
}
#else
static void* open_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static const char* open_error(void) { return dlerror(); }
static void* symbol_of(void* library, const char* name) { return dlsym(library, name); }
static const char* load_bias(void* library) {
  struct link_map* map = NULL;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == NULL) {
    return NULL;
  }
  return (const char*)map->l_addr;
}
static void* bound_to(void* libm, const char* name, const char* version) {
  return strcmp(version, "-") == 0 ? dlsym(libm, name) : dlvsym(libm, name, version);
}
#endif

typedef double (*unary_fn)(double);
typedef double (*binary_fn)(double, double);
typedef int (*fe_fn)(int);
typedef int (*fe_get_fn)(void);

static fe_fn clear_flags, test_flags, raise_flags, set_round;
static fe_get_fn get_round;

static void* libm_function(void* libm, const char* name) {
#ifdef _WIN32
  /* MinGW-w64's fenv.h functions, linked in. */
  static const struct {
    const char* name;
    int (*fn)(int);
  } fenv[] = {{"feclearexcept", feclearexcept},
              {"fetestexcept", fetestexcept},
              {"feraiseexcept", feraiseexcept},
              {"fesetround", fesetround}};
  void* address = NULL;
  (void)libm;
  for (unsigned i = 0; i < sizeof fenv / sizeof fenv[0]; ++i) {
    if (strcmp(name, fenv[i].name) == 0) {
      memcpy(&address, &fenv[i].fn, sizeof address);
    }
  }
  if (strcmp(name, "fegetround") == 0) {
    int (*get)(void) = fegetround;
    memcpy(&address, &get, sizeof address);
  }
#else
  void* address = dlsym(libm, name);
#endif
  if (address == NULL) {
    fprintf(stderr, "machine: libm.so.6 has no %s\n", name);
    exit(2);
  }
  return address;
}

#ifdef VMQ_MODE_BY_SUMS
/* The rounding mode as the FPU's own additions show it, for a machine
 * whose libm's fegetround cannot run here (a lifter asks for it in its
 * MACHINE_FLAGS, saying why): 1 + 0.75 ulp and -1 - 0.75 ulp, each
 * rounded once, move away from 1 in magnitude exactly where the mode
 * rounds that way. Volatile, so that the compiler folds neither sum. The
 * sums are inexact: the flag is cleared again unless it was raised before,
 * so that the caller's flags are as they were. */
static int mode_by_sums(void) {
  const int inexact_before = test_flags(FE_INEXACT);
  volatile double one = 1.0, part = 0x1.8p-53;
  const double up = one + part, down = -one - part;
  const int above = up > 1.0, below = down < -1.0;
  if (!inexact_before) {
    clear_flags(FE_INEXACT);
  }
  return above ? (below ? FE_TONEAREST : FE_UPWARD) : (below ? FE_DOWNWARD : FE_TOWARDZERO);
}
#endif

static void load_fenv(void* libm) {
  void* a = libm_function(libm, "feclearexcept");
  memcpy(&clear_flags, &a, sizeof a);
  a = libm_function(libm, "fetestexcept");
  memcpy(&test_flags, &a, sizeof a);
  a = libm_function(libm, "feraiseexcept");
  memcpy(&raise_flags, &a, sizeof a);
  a = libm_function(libm, "fesetround");
  memcpy(&set_round, &a, sizeof a);
#ifdef VMQ_MODE_BY_SUMS
  get_round = mode_by_sums;
#else
  a = libm_function(libm, "fegetround");
  memcpy(&get_round, &a, sizeof a);
#endif
}

/* The CHECKS file against LIBRARY as loaded; 0 if every line holds. */
static int check_loaded(const char* checks, void* library, void* libm, const char* when) {
  const char* base = load_bias(library);
  if (base == NULL) {
    fprintf(stderr, "machine: no link map: %s\n", open_error());
    return 1;
  }
#ifdef _WIN32
  FILE* f = fopen(windows_path(checks), "r");
#else
  FILE* f = fopen(checks, "r");
#endif
  if (f == NULL) {
    fprintf(stderr, "machine: cannot read %s\n", checks);
    return 1;
  }
  char kind[16], name[128], version[64];
  unsigned long long address;
  int bad = 0;
  while (!bad && fscanf(f, "%15s", kind) == 1) {
    if (strcmp(kind, "bytes") == 0 && fscanf(f, "%llx", &address) == 1) {
      int c, at = 0;
      while ((c = fgetc(f)) == ' ') {
      }
      for (; c != '\n' && c != EOF; c = fgetc(f), ++at) {
        unsigned byte;
        const char pair[3] = {(char)c, (char)fgetc(f), 0};
        if (sscanf(pair, "%2x", &byte) != 1 ||
            ((const unsigned char*)base)[address + (unsigned long long)at] != byte) {
          fprintf(stderr,
                  "machine: %s, the byte at 0x%llx is not the file's, which the proof read\n", when,
                  address + (unsigned long long)at);
          bad = 1;
          break;
        }
      }
    } else if (strcmp(kind, "entry") == 0 && fscanf(f, "%127s %llx", name, &address) == 2) {
      if ((const char*)symbol_of(library, name) != base + address) {
        fprintf(stderr, "machine: %s, dlsym finds %s at %p, not at 0x%llx in the file\n", when,
                name, symbol_of(library, name), address);
        bad = 1;
      }
    } else if (strcmp(kind, "slot") == 0 &&
               fscanf(f, "%llx %127s %63s", &address, name, version) == 3) {
      void* held;
      void* want = bound_to(libm, name, version);
      memcpy(&held, base + address, sizeof held);
      if (want == NULL || held != want) {
        fprintf(stderr,
                "machine: %s, the GOT word at 0x%llx holds %p, not libm.so.6's %s@%s (%p)\n", when,
                address, held, name, version, want);
        bad = 1;
      }
    } else {
      fprintf(stderr, "machine: a line of %s it cannot read (%s)\n", checks, kind);
      bad = 1;
    }
  }
  fclose(f);
  return bad;
}

/* Read before each call, so that the compiler can neither fold them nor
 * recompute them after it: each must come back from the call as it went.
 * Twenty words, more than any ISA here has callee-saved registers, so that
 * the compiler keeps one in each (and saves the caller's own first). */
#define LIVE_WORDS 20
static volatile uintptr_t live_words[LIVE_WORDS] = {(uintptr_t)0x0123456789abcdefULL,
                                                    1,
                                                    2,
                                                    3,
                                                    4,
                                                    5,
                                                    6,
                                                    7,
                                                    8,
                                                    9,
                                                    10,
                                                    11,
                                                    12,
                                                    13,
                                                    14,
                                                    15,
                                                    16,
                                                    17,
                                                    18,
                                                    19};
/* Twenty doubles likewise, more than any ISA here has callee-saved FP
 * registers (ppc64el and powerpc keep f14-f31, eighteen). */
#define LIVE_DOUBLES 20
static volatile double live_doubles[LIVE_DOUBLES] = {1.5,  2.5,  3.5,  4.5,  5.5,  6.5,  7.5,
                                                     8.5,  9.5,  10.5, 11.5, 12.5, 13.5, 14.5,
                                                     15.5, 16.5, 17.5, 18.5, 19.5, 20.5};
static volatile double guarded_result; /* no pointer of the caller's lives across the call */
enum { CANARY_WORDS = 64, STACK = 1, REGISTERS = 2 };

#define LIVE(n) const uintptr_t k##n = live_words[n]
#define CHANGED(n) (k##n != live_words[n])
#define LIVE_DOUBLE(n) const double f##n = live_doubles[n]
#define DOUBLE_CHANGED(n) (f##n != live_doubles[n])

/* A call of FN at X (and MU), with a canary array in this frame and values
 * live across the call; its result goes to guarded_result, and what the
 * call did not keep is returned. */
__attribute__((noinline)) static int guarded(void* fn, int binary, double x, double mu) {
  volatile uintptr_t canary[CANARY_WORDS];
  for (int i = 0; i < CANARY_WORDS; ++i) {
    canary[i] = live_words[0] * (uintptr_t)(i + 3) ^ (uintptr_t)i;
  }
  LIVE(0);
  LIVE(1);
  LIVE(2);
  LIVE(3);
  LIVE(4);
  LIVE(5);
  LIVE(6);
  LIVE(7);
  LIVE(8);
  LIVE(9);
  LIVE(10);
  LIVE(11);
  LIVE(12);
  LIVE(13);
  LIVE(14);
  LIVE(15);
  LIVE(16);
  LIVE(17);
  LIVE(18);
  LIVE(19);
  LIVE_DOUBLE(0);
  LIVE_DOUBLE(1);
  LIVE_DOUBLE(2);
  LIVE_DOUBLE(3);
  LIVE_DOUBLE(4);
  LIVE_DOUBLE(5);
  LIVE_DOUBLE(6);
  LIVE_DOUBLE(7);
  LIVE_DOUBLE(8);
  LIVE_DOUBLE(9);
  LIVE_DOUBLE(10);
  LIVE_DOUBLE(11);
  LIVE_DOUBLE(12);
  LIVE_DOUBLE(13);
  LIVE_DOUBLE(14);
  LIVE_DOUBLE(15);
  LIVE_DOUBLE(16);
  LIVE_DOUBLE(17);
  LIVE_DOUBLE(18);
  LIVE_DOUBLE(19);
  double result;
  if (binary) {
    binary_fn two;
    memcpy(&two, &fn, sizeof two);
    result = two(x, mu);
  } else {
    unary_fn one;
    memcpy(&one, &fn, sizeof one);
    result = one(x);
  }
  int kept = 0;
  if (CHANGED(0) || CHANGED(1) || CHANGED(2) || CHANGED(3) || CHANGED(4) || CHANGED(5) ||
      CHANGED(6) || CHANGED(7) || CHANGED(8) || CHANGED(9) || CHANGED(10) || CHANGED(11) ||
      CHANGED(12) || CHANGED(13) || CHANGED(14) || CHANGED(15) || CHANGED(16) || CHANGED(17) ||
      CHANGED(18) || CHANGED(19) || DOUBLE_CHANGED(0) || DOUBLE_CHANGED(1) || DOUBLE_CHANGED(2) ||
      DOUBLE_CHANGED(3) || DOUBLE_CHANGED(4) || DOUBLE_CHANGED(5) || DOUBLE_CHANGED(6) ||
      DOUBLE_CHANGED(7) || DOUBLE_CHANGED(8) || DOUBLE_CHANGED(9) || DOUBLE_CHANGED(10) ||
      DOUBLE_CHANGED(11) || DOUBLE_CHANGED(12) || DOUBLE_CHANGED(13) || DOUBLE_CHANGED(14) ||
      DOUBLE_CHANGED(15) || DOUBLE_CHANGED(16) || DOUBLE_CHANGED(17) || DOUBLE_CHANGED(18) ||
      DOUBLE_CHANGED(19)) {
    kept |= REGISTERS;
  }
  guarded_result = result;
  for (int i = 0; i < CANARY_WORDS; ++i) {
    if (canary[i] != (live_words[0] * (uintptr_t)(i + 3) ^ (uintptr_t)i)) {
      kept |= STACK;
    }
  }
  return kept;
}

int main(int argc, char** argv) {
  if ((argc != 5 && argc != 6) || (strcmp(argv[4], "1") != 0 && strcmp(argv[4], "2") != 0)) {
    fprintf(stderr, "usage: %s LIBRARY FUNCTION FE_MODE 1|2 [CHECKS] < inputs\n", argv[0]);
    return 2;
  }
  void* library = open_library(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "machine: %s: %s\n", argv[1], open_error());
    return 2;
  }
#ifdef _WIN32
  void* libm = RUNTIME_LIBM;
#else
  void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  if (libm == NULL) {
    fprintf(stderr, "machine: %s\n", dlerror());
    return 2;
  }
#endif
  load_fenv(libm);
  const char* checks = argc == 6 ? argv[5] : NULL;
  if (checks && check_loaded(checks, library, libm, "once loaded")) {
    return 3;
  }
  void* address = symbol_of(library, argv[2]);
  if (address == NULL) {
    fprintf(stderr, "machine: no %s in %s\n", argv[2], argv[1]);
    return 2;
  }
  const int mode = fe_mode(argv[3]);
  if (mode < 0) {
    fprintf(stderr, "machine: unknown mode %s\n", argv[3]);
    return 2;
  }
  const int binary = argv[4][0] == '2';
  unsigned long long a, b = 0;
  long points = 0;
  while (scanf("%llx", &a) == 1 && (!binary || scanf("%llx", &b) == 1)) {
    const double x = double_of_bits(a), mu = double_of_bits(b);
    double result, again;
    clear_flags(FE_ALL_EXCEPT);
    set_round(mode);
    const int set = get_round();
#ifdef VMQ_MODE_BY_SUMS
    if (set != mode) { /* the sums themselves must read back the mode just set */
      fprintf(stderr, "machine: the sums read the rounding mode %d just after %s was set\n", set,
              argv[3]);
      return 2;
    }
#endif
    int kept = guarded(address, binary, x, mu);
    result = guarded_result;
    const int raised = test_flags(FE_INVALID | FE_DIVBYZERO);
    const int mode_kept = get_round() == set;
    /* Every flag raised: the call may add none and clear none. */
    raise_flags(FE_ALL_EXCEPT);
    const int before = test_flags(FE_ALL_EXCEPT);
    kept |= guarded(address, binary, x, mu);
    again = guarded_result;
    const int flags_kept = (test_flags(FE_ALL_EXCEPT) & before) == before;
    const int mode_kept_again = get_round() == set;
    set_round(FE_TONEAREST);
    clear_flags(FE_ALL_EXCEPT);
    char problems[64] = "";
    if (!flags_kept) {
      strcat(problems, ",flags");
    }
    if (bits_of_double(again) != bits_of_double(result)) {
      strcat(problems, ",result");
    }
    if (!mode_kept || !mode_kept_again) {
      strcat(problems, ",mode");
    }
    if (kept & STACK) {
      strcat(problems, ",stack");
    }
    if (kept & REGISTERS) {
      strcat(problems, ",registers");
    }
    printf("0x%016llx %d %d %s\n", bits_of_double(result), (raised & FE_INVALID) != 0,
           (raised & FE_DIVBYZERO) != 0, problems[0] ? problems + 1 : "kept");
    ++points;
  }
  if (checks && check_loaded(checks, library, libm, "after the last call")) {
    return 3;
  }
  printf("end %ld\n", points);
  return 0;
}
