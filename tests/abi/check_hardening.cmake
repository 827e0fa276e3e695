# SPDX-License-Identifier: MIT
#
# Fails unless the shared library carries the hardening it is built with.
#
#   cmake -DLIBRARY=path -DREADELF=readelf -DCOMPILE_OPTIONS="opt;opt" -DOPTIMIZED=0|1
#         -P check_hardening.cmake
#
# From the binary: full RELRO (a GNU_RELRO segment and BIND_NOW), a
# non-executable stack, no text relocations, position-independent code.
# From the build: -fstack-protector-strong and, in optimised builds,
# _FORTIFY_SOURCE (the code has no buffer and calls no fortifiable function,
# so neither leaves a trace in the binary to read).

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
if(NOT "-fstack-protector-strong" IN_LIST COMPILE_OPTIONS)
  string(APPEND errors "not compiled with -fstack-protector-strong\n")
endif()
if(DEFINED OPTIMIZED AND OPTIMIZED AND NOT "-D_FORTIFY_SOURCE=2" IN_LIST COMPILE_OPTIONS)
  string(APPEND errors "optimised build without _FORTIFY_SOURCE\n")
endif()

if(errors)
  message(FATAL_ERROR "check_hardening: ${LIBRARY}\n${errors}")
endif()
message(STATUS "${LIBRARY}: PIC, full RELRO, non-executable stack, no TEXTREL, "
  "stack protector, _FORTIFY_SOURCE where optimised")
