# SPDX-License-Identifier: MIT
#
# vmq_warnings: the warning set every target of this project is built with.
# Warnings as errors come from the caller (CFLAGS/CXXFLAGS=-Werror, as CI does).
#
# vmq_ieee_math: the floating-point semantics the library and its tests are
# compiled with, whatever the caller's flags say (these come after them).
#
# vmq_codegen: the library's code generation (vmq_ieee_math and how libm is
# called), shared with the benchmarks' floor so that the floor is built as
# the code it bounds.

include(CheckCSourceCompiles)
include(CMakePushCheckState)

# Which compilers build the library, said once, since a cross toolchain
# file takes the caller's compilers where the caller names them (CC, CXX)
# and the row's GCC otherwise.
foreach(vmq_lang IN ITEMS C CXX)
  set(vmq_for "")
  if(CMAKE_CROSSCOMPILING)
    set(vmq_for " for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  if(CMAKE_${vmq_lang}_COMPILER_ID STREQUAL "Clang" AND CMAKE_${vmq_lang}_COMPILER_TARGET)
    string(APPEND vmq_for " (--target=${CMAKE_${vmq_lang}_COMPILER_TARGET})")
  endif()
  message(STATUS "vmq: ${vmq_lang} compiler ${CMAKE_${vmq_lang}_COMPILER} "
    "(${CMAKE_${vmq_lang}_COMPILER_ID} ${CMAKE_${vmq_lang}_COMPILER_VERSION})${vmq_for}")
endforeach()

add_library(vmq_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(vmq_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wdouble-promotion)
elseif(MSVC)
  target_compile_options(vmq_warnings INTERFACE /W4)
endif()

add_library(vmq_ieee_math INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Signed zeros, NaN, ordered comparisons and the flags the division
  # raises are part of the contract. -frounding-math keeps the compiler from
  # assuming round-to-nearest: without it GCC may rewrite (-x)/mu as
  # -(x/mu), which rounds the other way in the upward and downward modes.
  target_compile_options(vmq_ieee_math INTERFACE -fno-fast-math -fno-associative-math
    -fno-reciprocal-math -fno-finite-math-only -fsigned-zeros)
  # A target with no floating-point exceptions and no rounding mode but
  # round-to-nearest (WebAssembly) has nothing for -ftrapping-math and
  # -frounding-math to keep (nor for -fno-unsafe-math-optimizations, which
  # implies the first, beyond the options above), and clang refuses them
  # there (a warning, an error under -Werror). Anywhere a directed mode
  # exists they are required.
  include(CheckCXXSourceCompiles)
  check_cxx_source_compiles([[
#include <fenv.h>
#if !defined(FE_UPWARD) && !defined(FE_DOWNWARD) && !defined(FE_TOWARDZERO)
#error "round-to-nearest only"
#endif
int main() { return 0; }
]] VMQ_HAVE_DIRECTED_ROUNDING)
  set(vmq_fp_environment_options -fno-unsafe-math-optimizations -ftrapping-math -frounding-math)
  if(VMQ_HAVE_DIRECTED_ROUNDING AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # GCC implements them on every target.
    target_compile_options(vmq_ieee_math INTERFACE ${vmq_fp_environment_options})
    foreach(option IN LISTS vmq_fp_environment_options)
      string(MAKE_C_IDENTIFIER "VMQ_TAKES${option}" takes)
      set(${takes} ON)
    endforeach()
  elseif(VMQ_HAVE_DIRECTED_ROUNDING)
    # clang before 16 on arm64 and before 17 on RISC-V does not implement
    # -ftrapping-math and -frounding-math there: it warns that it overrides
    # them (-Wunsupported-floating-point-opt, an error under -Werror) and
    # optimises as if every division rounded to nearest and raised nothing.
    # The library's source stands in for them with clang on those ISAs
    # (opaque and is_negative in cdf/exponential.cpp), so there the build
    # leaves out what the compiler refuses and says so. Anywhere else a
    # clang that refuses them would give a library that may round the
    # quotient the wrong way in the upward and downward modes: the build
    # stops. The probe makes that one warning an error, not every warning:
    # a caller's flags may warn on every compile (clang 14 says
    # "optimization flag '-ffat-lto-objects' is not supported" for Ubuntu's
    # LTO flags), and the option is refused only when clang says it is.
    check_cxx_source_compiles([[
#if !defined(__clang__) || !(defined(__aarch64__) || defined(__riscv))
#error "the library's source keeps no barrier of its own for this compiler and target"
#elif defined(__riscv) && !(defined(__riscv_flen) && __riscv_flen >= 64)
#error "the library's source keeps no barrier of its own for this compiler and target"
#endif
int main() { return 0; }
]] VMQ_SOURCE_KEEPS_ROUNDING)
    set(vmq_compiler "${CMAKE_CXX_COMPILER} (${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION})")
    foreach(option IN LISTS vmq_fp_environment_options)
      string(MAKE_C_IDENTIFIER "VMQ_TAKES${option}" takes)
      cmake_push_check_state()
      string(APPEND CMAKE_REQUIRED_FLAGS " -Werror=unsupported-floating-point-opt ${option}")
      check_cxx_source_compiles("int main() { return 0; }" ${takes})
      cmake_pop_check_state()
      if(${takes})
        target_compile_options(vmq_ieee_math INTERFACE ${option})
      elseif(VMQ_SOURCE_KEEPS_ROUNDING)
        message(STATUS "vmq: ${vmq_compiler} does not implement ${option} on "
          "${CMAKE_SYSTEM_PROCESSOR}, and the build leaves it out: the library's source keeps the "
          "quotient (-x)/mu and the quiet comparison itself there")
      else()
        message(FATAL_ERROR "vmq: ${vmq_compiler} refuses ${option} on ${CMAKE_SYSTEM_PROCESSOR} "
          "(-Wunsupported-floating-point-opt): without it the compiler may rewrite (-x)/mu as "
          "-(x/mu), which rounds the other way in the upward and downward modes, or take the "
          "division's flags to be unobserved, and the library's source keeps no barrier of its "
          "own for this compiler there")
      endif()
    endforeach()
  else()
    foreach(option IN LISTS vmq_fp_environment_options)
      string(MAKE_C_IDENTIFIER "VMQ_TAKES${option}" takes)
      cmake_push_check_state()
      string(APPEND CMAKE_REQUIRED_FLAGS " -Werror ${option}")
      check_cxx_source_compiles("int main() { return 0; }" ${takes})
      cmake_pop_check_state()
      if(${takes})
        target_compile_options(vmq_ieee_math INTERFACE ${option})
      endif()
    endforeach()
  endif()
  # Overriding a caller's -ffast-math is the point; clang would say so, as
  # an error under -Werror.
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-Woverriding-t-option VMQ_HAVE_WOVERRIDING_T_OPTION)
  if(VMQ_HAVE_WOVERRIDING_T_OPTION)
    target_compile_options(vmq_ieee_math INTERFACE -Wno-overriding-t-option)
  endif()

  # 32-bit x86 defaults to x87 arithmetic, which divides to a 64-bit
  # significand and rounds again on the store to a double: the quotient
  # would be rounded twice. SSE2 arithmetic rounds it once, as binary64.
  check_c_source_compiles([[
#if !defined(__i386__)
#error "not 32-bit x86"
#endif
int main(void) { return 0; }
]] VMQ_TARGET_IS_I386)
  if(VMQ_TARGET_IS_I386)
    cmake_push_check_state()
    string(APPEND CMAKE_REQUIRED_FLAGS " -msse2 -mfpmath=sse")
    check_c_source_compiles([[
#if !defined(__SSE2_MATH__)
#error "no SSE2 arithmetic"
#endif
int main(void) { return 0; }
]] VMQ_HAVE_SSE2_MATH)
    cmake_pop_check_state()
    if(NOT VMQ_HAVE_SSE2_MATH)
      message(FATAL_ERROR "vmq: on 32-bit x86 the library needs SSE2 arithmetic "
        "(-msse2 -mfpmath=sse), which this compiler does not accept")
    endif()
    target_compile_options(vmq_ieee_math INTERFACE -msse2 -mfpmath=sse)
  endif()

  # m68k's FPUs (68881/68882, and the 68040/68060's built-in one) hold
  # every value with an extended exponent range. fdiv rounds the quotient to
  # 64 bits and the store to a double rounds it again; even fddiv, which
  # rounds the significand to 53 bits, keeps the extended range, so that a
  # quotient in the subnormal range is rounded twice (under qemu's 68040,
  # -0x1.34f663699d9bp-168 / 0x1.a027bd4a8b96ep+861 gives ...bf8c where IEEE
  # division gives ...bf8d). No flag changes that, and a soft-float build
  # cannot call a hard-float libm, so the library refuses, as it does x87
  # arithmetic.
  check_c_source_compiles([[
#if defined(__mc68000__) && defined(__HAVE_68881__) && !defined(__mcoldfire__)
#error "m68k FPU"
#endif
int main(void) { return 0; }
]] VMQ_NOT_M68K_FPU)
  if(NOT VMQ_NOT_M68K_FPU)
    message(FATAL_ERROR "vmq: on m68k the library cannot round the quotient once: the FPU (68881, "
      "68882, 68040, 68060) keeps an extended exponent range, so a quotient in the subnormal range "
      "is rounded twice. It needs IEEE binary64 arithmetic: a ColdFire FPU, or a soft-float "
      "toolchain with a soft-float libm")
  endif()

  # Alpha compilers default to -mieee, whose divt/su raises no inexact: an
  # inexact quotient would leave the flag clear. -mieee-with-inexact
  # (divt/sui) raises it as IEEE 754 says. And they default to
  # -mfp-rounding-mode=n, which encodes round-to-nearest in the instruction
  # itself: the quotient would be rounded to nearest whatever fesetround
  # says. -mfp-rounding-mode=d (divt/suid) rounds in the current mode. Both
  # for the library and its tests.
  check_c_source_compiles([[
#if !defined(__alpha__)
#error "not Alpha"
#endif
int main(void) { return 0; }
]] VMQ_TARGET_IS_ALPHA)
  if(VMQ_TARGET_IS_ALPHA)
    target_compile_options(vmq_ieee_math INTERFACE -mieee-with-inexact -mfp-rounding-mode=d)
  endif()
endif()

add_library(vmq_codegen INTERFACE)
target_link_libraries(vmq_codegen INTERFACE vmq_ieee_math)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU")
  # Call exp/expm1 through the GOT rather than a PLT stub: one jump fewer
  # per call. The GOT is bound at load time anyway (-z now).
  target_compile_options(vmq_codegen INTERFACE -fno-plt)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The same, where clang has it: clang 22 has no -fno-plt for RISC-V and
  # says the option is unused (an error under -Werror). Only that warning
  # is made an error here, as a caller's flags may warn on every compile;
  # without the option the calls go through the PLT, as the ABI has them.
  cmake_push_check_state()
  set(vmq_try_compile_type "${CMAKE_TRY_COMPILE_TARGET_TYPE}")
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)  # a compile, as the library's
  string(APPEND CMAKE_REQUIRED_FLAGS " -Werror=unused-command-line-argument -fno-plt")
  check_cxx_source_compiles("int vmq_plt_probe() { return 0; }" VMQ_TAKES_fno_plt)
  if(vmq_try_compile_type)
    set(CMAKE_TRY_COMPILE_TARGET_TYPE "${vmq_try_compile_type}")
  else()
    unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
  endif()
  cmake_pop_check_state()
  if(VMQ_TAKES_fno_plt)
    target_compile_options(vmq_codegen INTERFACE -fno-plt)
  else()
    message(STATUS "vmq: ${CMAKE_CXX_COMPILER} (${CMAKE_CXX_COMPILER_ID} "
      "${CMAKE_CXX_COMPILER_VERSION}) has no -fno-plt on ${CMAKE_SYSTEM_PROCESSOR}: libm is "
      "called through the PLT")
  endif()
endif()
