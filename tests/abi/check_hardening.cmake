# SPDX-License-Identifier: MIT
#
# Fails unless the shared library carries the hardening it must have. The
# expectations come from probing the compiler here, not from the build's
# own record of what it added, so that a build that stops adding an option
# fails this test.
#
#   cmake -DLIBRARY=path -DREADELF=readelf -DOBJDUMP=objdump -DCXX=compiler
#         [-DCXX_TARGET_OPTION=--target=TRIPLE] (a cross clang's)
#         -DCOMPILE_COMMANDS=compile_commands.json -DSOURCE=cdf/exponential.cpp
#         -DOPTIMIZED=0|1 [-DCALLER_FLAGS="..."] [-DWITHOUT="flag;..."]
#         -P check_hardening.cmake
#
# From the binary: full RELRO (a GNU_RELRO segment and BIND_NOW), a
# non-executable stack, no text relocations, position-independent code,
# and on x86, where the compiler takes -fcf-protection, an endbr at both
# entry points. From the library's compile, as run: the macros in force say
# a stack protector is on, _FORTIFY_SOURCE is 2 or more in optimised builds
# and (x86) __CET__ is set; the compile line ends with stack-clash
# protection on where the compiler takes it. Where CALLER_FLAGS (the
# caller's CXXFLAGS) choose an option, either way, the caller's choice is
# what is expected. A flag named in WITHOUT (the build's
# VMQ_WITHOUT_HARDENING) is not expected: the build opted out of it.

cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/abi_tools.cmake")
abi_require(check_hardening LIBRARY READELF OBJDUMP CXX COMPILE_COMMANDS SOURCE OPTIMIZED)

set(errors "")

run_tool(elf ${READELF} -W -h -l -d "${LIBRARY}")
if(NOT elf MATCHES "Type: +DYN")
  string(APPEND errors "not a position-independent shared object\n")
endif()
if(NOT elf MATCHES "GNU_RELRO")
  string(APPEND errors "no GNU_RELRO segment (-z relro)\n")
endif()
if(NOT elf MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT elf MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
  string(APPEND errors "no BIND_NOW (-z now): RELRO is only partial\n")
endif()
if(NOT elf MATCHES "GNU_STACK[^\n]* RW  ")
  string(APPEND errors "the stack is executable or GNU_STACK is missing (-z noexecstack)\n")
endif()
if(elf MATCHES "TEXTREL")
  string(APPEND errors "text relocations present\n")
endif()
string(REGEX MATCH "Machine: +([^\n]*)" _ "${elf}")
set(machine "${CMAKE_MATCH_1}")
set(x86 OFF)
if(machine MATCHES "X86-64|80386")
  set(x86 ON)
endif()

# The library's compile command, as the build ran it.
file(READ "${COMPILE_COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(command "")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(file MATCHES "${SOURCE}$")
    string(JSON command GET "${commands}" ${i} command)
    string(JSON directory GET "${commands}" ${i} directory)
  endif()
endforeach()
if(command STREQUAL "")
  message(FATAL_ERROR "check_hardening: no compile command for ${SOURCE} in ${COMPILE_COMMANDS}")
endif()
separate_arguments(words UNIX_COMMAND "${command}")

# The same compile, preprocessing only, lists the macros in force.
set(preprocess "")
set(skip_next OFF)
foreach(word IN LISTS words)
  if(skip_next)
    set(skip_next OFF)
  elseif(word STREQUAL "-o" OR word STREQUAL "-MF" OR word STREQUAL "-MT")
    set(skip_next ON)
  elseif(NOT word MATCHES "^-(c|MD|MMD)$")
    list(APPEND preprocess "${word}")
  endif()
endforeach()
execute_process(COMMAND ${preprocess} -dM -E WORKING_DIRECTORY "${directory}"
  OUTPUT_VARIABLE macros RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_hardening: preprocessing the library's source failed: ${err}")
endif()

# Whether the compiler takes OPTION, tried on an empty translation unit
# with warnings as errors (gcc only warns of some unsupported options).
set(probe_dir "${LIBRARY}.hardening-probe")
file(MAKE_DIRECTORY "${probe_dir}")
file(WRITE "${probe_dir}/empty.cpp" "int vmq_probe;\n")
function(compiler_takes out option)
  execute_process(COMMAND ${CXX} ${CXX_TARGET_OPTION} ${option} -Werror -c empty.cpp -o empty.o
    WORKING_DIRECTORY "${probe_dir}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# The last of WORDS that matches REGEX, or "".
function(last_match out regex)
  set(found "")
  foreach(word IN LISTS ARGN)
    if(word MATCHES "${regex}")
      set(found "${word}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The option that must be in force: the caller's last word on it (matching
# REGEX in CALLER_FLAGS; the caller's choice, either way, stands), else
# OPTION where the compiler takes it, else "".
separate_arguments(caller_words UNIX_COMMAND "${CALLER_FLAGS}")
function(expected_option out regex option)
  last_match(choice "${regex}" ${caller_words})
  if(choice STREQUAL "" AND NOT option IN_LIST WITHOUT)
    compiler_takes(takes "${option}")
    if(takes)
      set(choice "${option}")
    endif()
  endif()
  set(${out} "${choice}" PARENT_SCOPE)
endfunction()

# The caller's flags must reach the library's compile line unchanged.
string(STRIP "${CALLER_FLAGS}" caller_flags)
if(caller_flags)
  string(FIND "${command}" "${caller_flags}" at)
  if(at LESS 0)
    string(APPEND errors "the caller's flags '${caller_flags}' are not on the compile line\n")
  endif()
endif()

# Stack protector: any level, unless the caller turned it off; the
# caller's level if the caller chose one.
expected_option(choice "^-f(no-)?stack-protector" -fstack-protector-strong)
set(ssp_macro "__SSP(_STRONG|_ALL|_EXPLICIT)?__")
if(choice IN_LIST caller_words)
  string(REGEX REPLACE "^-fstack-protector-?" "" level "${choice}")
  string(TOUPPER "${level}" level)
  set(ssp_macro "__SSP${level}__")
  if(level)
    set(ssp_macro "__SSP_${level}__")
  endif()
endif()
if(choice MATCHES "^-fstack-protector" AND NOT macros MATCHES "#define ${ssp_macro} ")
  string(APPEND errors "no stack protector in force as ${choice} asks (${ssp_macro} undefined)\n")
endif()

# _FORTIFY_SOURCE needs optimisation to do anything; unless the caller set
# it, it must be 2 or more (the compiler's own predefined level counts);
# if the caller set it, it must be the caller's level.
last_match(choice "_FORTIFY_SOURCE" ${caller_words})
if(choice MATCHES "^-D_FORTIFY_SOURCE=([0-9]+)$")
  set(level "${CMAKE_MATCH_1}")
  if(NOT macros MATCHES "#define _FORTIFY_SOURCE ${level}\n")
    string(APPEND errors "the caller chose _FORTIFY_SOURCE=${level}, which is not in force\n")
  endif()
endif()
if(OPTIMIZED AND choice STREQUAL "")
  if(NOT macros MATCHES "#define _FORTIFY_SOURCE ([0-9]+)")
    string(APPEND errors "optimised build without _FORTIFY_SOURCE\n")
  elseif(CMAKE_MATCH_1 LESS 2)
    string(APPEND errors "_FORTIFY_SOURCE is ${CMAKE_MATCH_1}, not 2 or more\n")
  endif()
endif()

# Stack-clash protection leaves no macro: the last word on the compile line
# that turns it on or off is the one in force.
expected_option(choice "^-f(no-)?stack-clash-protection$" -fstack-clash-protection)
last_match(clash "^-f(no-)?stack-clash-protection$" ${words})
if(choice STREQUAL "-fstack-clash-protection" AND NOT clash STREQUAL choice)
  string(APPEND errors "the library's compile line does not end with "
    "-fstack-clash-protection ('${clash}')\n")
endif()

# Control-flow enforcement (x86): __CET__ in the compile, and an endbr at
# both entries of the binary, the instruction an indirect call must land on.
set(cet "")
set(choice "")
if(x86)
  expected_option(choice "^-fcf-protection" -fcf-protection)
endif()
if(x86 AND choice MATCHES "^-fcf-protection(=full|=branch)?$")
  if(NOT macros MATCHES "#define __CET__ ")
    string(APPEND errors "${choice} expected; __CET__ is not defined\n")
  endif()
  run_tool(disassembly ${OBJDUMP} -d --no-show-raw-insn "${LIBRARY}")
  foreach(function vmq_cdf_exponential_P vmq_cdf_exponential_Q)
    if(NOT disassembly MATCHES "<${function}(@@VMQ_1)?>:\n[^\n]*endbr(64|32)")
      string(APPEND errors "${function} does not start with an endbr instruction\n")
    endif()
  endforeach()
  set(cet ", endbr at both entries")
endif()

if(errors)
  message(FATAL_ERROR "check_hardening: ${LIBRARY}\n${errors}")
endif()
message(STATUS "${LIBRARY}: PIC, full RELRO, non-executable stack, no TEXTREL, stack "
  "protector, _FORTIFY_SOURCE, stack-clash protection where supported${cet}")
