# SPDX-License-Identifier: MIT
#
# Fails unless the shared library carries the hardening it is built with.
#
#   cmake -DLIBRARY=path -DREADELF=readelf -DCOMPILE_COMMANDS=compile_commands.json
#         -DSOURCE=cdf/exponential.cpp -DOPTIMIZED=0|1 -DFORTIFY_PREDEFINED=0|1
#         [-DEXPECT="-fstack-clash-protection;-fcf-protection"]
#         -P check_hardening.cmake
#
# From the binary: full RELRO (a GNU_RELRO segment and BIND_NOW), a
# non-executable stack, no text relocations, position-independent code.
# From the library's compile line, as run (the caller's flags included): a
# stack protector that is on, _FORTIFY_SOURCE at level 2 or more in
# optimised builds, and each option in EXPECT (the code has no buffer and
# calls no fortifiable function, so these leave no trace in the binary).

cmake_minimum_required(VERSION 3.20)

foreach(var LIBRARY READELF)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_hardening: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${READELF} -W -h -l -d "${LIBRARY}"
  OUTPUT_VARIABLE elf RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_hardening: readelf failed on ${LIBRARY}: ${err}")
endif()

set(errors "")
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
file(READ "${COMPILE_COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
set(command "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(file MATCHES "${SOURCE}$")
    string(JSON command GET "${commands}" ${i} command)
  endif()
endforeach()
if(command STREQUAL "")
  message(FATAL_ERROR "check_hardening: no compile command for ${SOURCE} in ${COMPILE_COMMANDS}")
endif()
separate_arguments(words UNIX_COMMAND "${command}")

# The last of each kind of option is the one in force.
set(protector "")
set(fortify "")
foreach(word IN LISTS words)
  if(word MATCHES "^-f(no-)?stack-protector")
    set(protector "${word}")
  elseif(word MATCHES "^-D_FORTIFY_SOURCE(=(.*))?$")
    set(fortify "${CMAKE_MATCH_2}")
  elseif(word STREQUAL "-U_FORTIFY_SOURCE")
    set(fortify "")
  endif()
endforeach()
if(protector STREQUAL "" OR protector STREQUAL "-fno-stack-protector")
  string(APPEND errors "no stack protector on the compile line\n")
endif()
if(OPTIMIZED AND NOT FORTIFY_PREDEFINED AND (fortify STREQUAL "" OR fortify LESS 2))
  string(APPEND errors "optimised build with _FORTIFY_SOURCE '${fortify}', not 2 or more\n")
endif()
foreach(option IN LISTS EXPECT)
  if(NOT option IN_LIST words)
    string(APPEND errors "${option} is not on the compile line\n")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "check_hardening: ${LIBRARY}\n${errors}")
endif()
message(STATUS "${LIBRARY}: PIC, full RELRO, non-executable stack, no TEXTREL, "
  "${protector}, _FORTIFY_SOURCE=${fortify}, ${EXPECT}")
