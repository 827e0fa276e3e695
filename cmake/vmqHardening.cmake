# SPDX-License-Identifier: MIT
#
# vmq_add_hardening(target): stack protector, _FORTIFY_SOURCE, CET and
# stack-clash protection, each added only where the caller's flags (CFLAGS,
# CXXFLAGS, CPPFLAGS, or what a distribution's build passes) have not
# already chosen: a caller's -D_FORTIFY_SOURCE=3 or -fstack-protector-all
# is never replaced by something weaker. The functions have no stack buffer
# and call no fortifiable libc function, so today none of these adds code;
# they guard whatever is added later.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# Adds FLAG to TARGET if the compiler takes it and the caller's flags match
# no PATTERN (the caller's choice, in either direction, stands). The check's
# result is cached in RESULT_VAR. The tests (abi.hardening) do not read it:
# they probe the compiler themselves, so that a flag dropped here fails them.
#
# A probe fails on any warning, and a caller's own flag can warn on every
# compile (clang 14 says "optimization flag '-ffat-lto-objects' is not
# supported" for Ubuntu's LTO flags): a flag the probe refuses is tried
# again, with the caller's flags and the toolchain's, and taken if it
# compiles and no diagnostic names it. A flag refused even then is named,
# and a build that means to go without one says so in
# VMQ_WITHOUT_HARDENING.
set(VMQ_WITHOUT_HARDENING "" CACHE STRING
  "Hardening flags the library is built without, by name (;-separated)")

function(vmq_flag_named_by_no_diagnostic flag result_var)
  set(source "${CMAKE_BINARY_DIR}/CMakeFiles/vmq_hardening_probe.cpp")
  file(WRITE "${source}" "int vmq_hardening_probe() { return 0; }\n")
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)  # a compile, as the library's
  try_compile(compiled "${CMAKE_BINARY_DIR}/CMakeFiles/vmq_hardening_probe"
    SOURCES "${source}" COMPILE_DEFINITIONS "${flag}" OUTPUT_VARIABLE output)
  string(REGEX MATCHALL "[^\n]*(warning|error)[^\n]*" diagnostics "${output}")
  string(FIND "${diagnostics}" "${flag}" named)
  if(compiled AND named EQUAL -1)
    set(${result_var} ON PARENT_SCOPE)
  else()
    set(${result_var} OFF PARENT_SCOPE)
  endif()
endfunction()

function(vmq_add_flag_unless_chosen target flag pattern result_var)
  if(vmq_caller_flags MATCHES "${pattern}" OR flag IN_LIST VMQ_WITHOUT_HARDENING)
    return()
  endif()
  check_cxx_compiler_flag("${flag}" ${result_var})
  if(NOT ${result_var})
    vmq_flag_named_by_no_diagnostic("${flag}" taken)
    if(taken)
      message(STATUS "vmq: ${flag}: taken (the probe warned about other flags of CXXFLAGS)")
      set(${result_var} ON CACHE INTERNAL "")
    else()
      message(WARNING "vmq: the compiler refuses the hardening flag ${flag}: the library is "
        "built without it. To build without it on purpose, name it in VMQ_WITHOUT_HARDENING.")
    endif()
  endif()
  if(${result_var})
    target_compile_options(${target} PRIVATE "${flag}")
  endif()
endfunction()

function(vmq_add_hardening target)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" vmq_config)
  set(vmq_caller_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${vmq_config}}")

  vmq_add_flag_unless_chosen(${target} -fstack-protector-strong "-f(no-)?stack-protector"
    VMQ_HAVE_STACK_PROTECTOR_STRONG)
  vmq_add_flag_unless_chosen(${target} -fstack-clash-protection "-f(no-)?stack-clash-protection"
    VMQ_HAVE_STACK_CLASH_PROTECTION)
  # Control-flow enforcement (x86 CET: IBT and shadow stack markings). It
  # exists on x86 only, so elsewhere it is not asked for, rather than
  # reported refused on every configure.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|X86)$")
    vmq_add_flag_unless_chosen(${target} -fcf-protection "-fcf-protection"
      VMQ_HAVE_CF_PROTECTION)
  endif()

  # Some compilers define _FORTIFY_SOURCE themselves (Ubuntu's, at level 3):
  # leave theirs too. The macro needs optimisation to do anything.
  if(NOT vmq_caller_flags MATCHES "_FORTIFY_SOURCE")
    check_cxx_source_compiles([[
#include <cstdio>
#ifdef _FORTIFY_SOURCE
#error "predefined"
#endif
int main() { return 0; }
]] VMQ_FORTIFY_NOT_PREDEFINED)
    if(VMQ_FORTIFY_NOT_PREDEFINED)
      target_compile_definitions(${target} PRIVATE
        "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>")
    endif()
  endif()
endfunction()
