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

function(vmq_add_hardening target)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(caller_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")

  if(NOT caller_flags MATCHES "-f(no-)?stack-protector")
    check_cxx_compiler_flag(-fstack-protector-strong VMQ_HAVE_STACK_PROTECTOR_STRONG)
    if(VMQ_HAVE_STACK_PROTECTOR_STRONG)
      target_compile_options(${target} PRIVATE -fstack-protector-strong)
    endif()
  endif()

  # Some compilers define _FORTIFY_SOURCE themselves (Ubuntu's, at level 3):
  # leave theirs too. The macro needs optimisation to do anything.
  if(NOT caller_flags MATCHES "_FORTIFY_SOURCE")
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

  if(NOT caller_flags MATCHES "-f(no-)?stack-clash-protection")
    check_cxx_compiler_flag(-fstack-clash-protection VMQ_HAVE_STACK_CLASH_PROTECTION)
    if(VMQ_HAVE_STACK_CLASH_PROTECTION)
      target_compile_options(${target} PRIVATE -fstack-clash-protection)
    endif()
  endif()

  # Control-flow enforcement (x86 CET: IBT and shadow stack markings).
  if(NOT caller_flags MATCHES "-fcf-protection")
    check_cxx_compiler_flag(-fcf-protection VMQ_HAVE_CF_PROTECTION)
    if(VMQ_HAVE_CF_PROTECTION)
      target_compile_options(${target} PRIVATE -fcf-protection)
    endif()
  endif()
endfunction()
