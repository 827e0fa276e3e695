# SPDX-License-Identifier: MIT
#
# Runs two programs (through RUN, the outer build's run-on-target) and fails
# unless they print the same, naming the first line that differs and how
# many do.
#
#   cmake -DRUN=run-on-target -DCANDIDATE=prog -DREFERENCE=prog -P compare_outputs.cmake

cmake_minimum_required(VERSION 3.20)

foreach(program CANDIDATE REFERENCE)
  execute_process(COMMAND "${RUN}" "${${program}}" OUTPUT_VARIABLE out_${program}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${${program}} failed (exit ${rc})")
  endif()
  string(REPLACE "\r" "" out_${program} "${out_${program}}")
  string(REPLACE "\n" ";" lines_${program} "${out_${program}}")
endforeach()
if(out_CANDIDATE STREQUAL out_REFERENCE)
  list(LENGTH lines_REFERENCE count)
  message(STATUS "the LTO build gives the same ${count} lines as the build without LTO")
  return()
endif()
list(LENGTH lines_REFERENCE count)
set(differ 0)
set(first "")
set(i 0)
foreach(want got IN ZIP_LISTS lines_REFERENCE lines_CANDIDATE)
  if(NOT "${got}" STREQUAL "${want}")
    math(EXPR differ "${differ} + 1")
    if(first STREQUAL "")
      set(first "line ${i}: with LTO\n  ${got}\nwithout\n  ${want}")
    endif()
  endif()
  math(EXPR i "${i} + 1")
endforeach()
message(FATAL_ERROR "${differ} of ${count} lines differ (input, then P and Q in to-nearest, "
  "upward, downward and toward zero); first, ${first}")
