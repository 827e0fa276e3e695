# SPDX-License-Identifier: MIT
#
# A CTest run's skips against the build's own list: every test that cannot
# run on a platform or in a build is registered skipped when the build is
# configured, with its reason, in tests/expected-skips.tsv. A skip in the
# run that is not there (a GoogleTest test compiled out, a check that gave
# up at run time) is one nobody declared: it would pass as "Skipped" and
# check nothing, so this fails, naming it. So does a declared skip that ran.
#
#   cmake -DLOG=build/Testing/Temporary/LastTest.log
#         -DDECLARED=build/tests/expected-skips.tsv -P check_skips.cmake
#
# .ci/run runs it after each run of the README's test command.

cmake_minimum_required(VERSION 3.20)

foreach(var LOG DECLARED)
  if(NOT DEFINED ${var} OR NOT EXISTS "${${var}}")
    message(FATAL_ERROR "check_skips: ${var} is not set or not a file: '${${var}}'")
  endif()
endforeach()

file(STRINGS "${DECLARED}" declared_lines)
set(declared "")
foreach(line IN LISTS declared_lines)
  string(REGEX REPLACE "\t.*" "" name "${line}")
  list(APPEND declared "${name}")
endforeach()

file(READ "${LOG}" log)
# A CMake list cannot hold ";" in an element, nor split where "[" is left
# open: both are replaced, then each test's record is one element.
string(REPLACE ";" "," log "${log}")
string(REPLACE "[" "(" log "${log}")
string(REPLACE "]" ")" log "${log}")
string(REGEX REPLACE "\n[0-9]+/[0-9]+ Testing: " ";" records "${log}")
list(POP_FRONT records)
set(problems "")
set(ran 0)
set(skipped "")
foreach(record IN LISTS records)
  string(REGEX MATCH "^[^\n]+" name "${record}")
  math(EXPR ran "${ran} + 1")
  if(record MATCHES "Skip regular expression found in output")
    list(APPEND skipped "${name}")
    if(NOT name IN_LIST declared)
      # The reason the test gave: our "SKIPPED: ..." or GoogleTest's line.
      set(reason "it gave no reason")
      if(record MATCHES "SKIPPED: ([^\n]*)")
        set(reason "${CMAKE_MATCH_1}")
      elseif(record MATCHES "Skipped\n([^\n]+)")
        set(reason "${CMAKE_MATCH_1}")
      endif()
      string(APPEND problems "${name} was skipped (${reason}), which this build does not "
        "declare: a test that cannot run here is registered skipped when the build is "
        "configured (vmq_add_skipped_test)\n")
    endif()
  elseif(name IN_LIST declared)
    string(APPEND problems "${name} ran, but this build declares it skipped\n")
  endif()
endforeach()
if(ran EQUAL 0)
  message(FATAL_ERROR "check_skips: ${LOG} records no test")
endif()
if(problems)
  message(FATAL_ERROR "check_skips: ${LOG}:\n${problems}")
endif()
list(LENGTH skipped count)
list(JOIN skipped ", " names)
message(STATUS "${ran} tests ran; the ${count} skipped are the ones this build declares: ${names}")
