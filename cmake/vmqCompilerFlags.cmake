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
  # -(x/mu), which rounds the other way in the directed modes.
  target_compile_options(vmq_ieee_math INTERFACE
    -fno-fast-math -fno-unsafe-math-optimizations -fno-finite-math-only
    -fsigned-zeros -ftrapping-math -frounding-math)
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
endif()

add_library(vmq_codegen INTERFACE)
target_link_libraries(vmq_codegen INTERFACE vmq_ieee_math)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Call exp/expm1 through the GOT rather than a PLT stub: one jump fewer
  # per call. The GOT is bound at load time anyway (-z now).
  target_compile_options(vmq_codegen INTERFACE -fno-plt)
endif()
