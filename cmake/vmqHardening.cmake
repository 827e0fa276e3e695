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
function(vmq_add_flag_unless_chosen target flag pattern result_var)
  if(NOT vmq_caller_flags MATCHES "${pattern}")
    check_cxx_compiler_flag("${flag}" ${result_var})
    if(${result_var})
      target_compile_options(${target} PRIVATE "${flag}")
    endif()
  endif()
endfunction()

function(vmq_add_hardening target)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(vmq_caller_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")

  vmq_add_flag_unless_chosen(${target} -fstack-protector-strong "-f(no-)?stack-protector"
    VMQ_HAVE_STACK_PROTECTOR_STRONG)
  vmq_add_flag_unless_chosen(${target} -fstack-clash-protection "-f(no-)?stack-clash-protection"
    VMQ_HAVE_STACK_CLASH_PROTECTION)
  # Control-flow enforcement (x86 CET: IBT and shadow stack markings).
  vmq_add_flag_unless_chosen(${target} -fcf-protection "-fcf-protection"
    VMQ_HAVE_CF_PROTECTION)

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
