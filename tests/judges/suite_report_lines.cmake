# SPDX-License-Identifier: MIT
#
# The cross suite report's lines, against the text they must be: runs
# tests/cross/suite_report.cmake on FIXTURE.junit.xml and FIXTURE.host.tests
# (which agree, so it must pass) and fails unless what it writes is
# FIXTURE.suite byte for byte. The fixture's messages hold what a test
# prints and a CMake list or XML's escapes would change ("<", ">", "&", an
# escaped "&gt;", ";", "[", "]", "\").
#
#   cmake -DREPORT=tests/cross/suite_report.cmake -DFIXTURE=tests/judges/suite.messages
#         -DOUT=suite.messages.suite -P suite_report_lines.cmake

cmake_minimum_required(VERSION 3.20)

foreach(var REPORT FIXTURE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "suite_report_lines: ${var} is not set")
  endif()
endforeach()
file(REMOVE "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -DJUNIT=${FIXTURE}.junit.xml
    -DHOST_TESTS=${FIXTURE}.host.tests -DOUT=${OUT} -P "${REPORT}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT EXISTS "${OUT}")
  message(FATAL_ERROR "suite_report_lines: ${REPORT} refused ${FIXTURE}.junit.xml, whose tests "
    "are the host's (exit status ${status}):\n${out}")
endif()
# The first line that differs, found without CMake lists, which would
# split or join lines at the very characters the fixture holds.
file(READ "${FIXTURE}.suite" want)
file(READ "${OUT}" got)
set(line 0)
while(NOT got STREQUAL want)
  math(EXPR line "${line} + 1")
  foreach(text want got)
    string(FIND "${${text}}" "\n" end)
    if(end LESS 0)
      set(${text}_line "${${text}}")
      set(${text} "")
    else()
      string(SUBSTRING "${${text}}" 0 ${end} ${text}_line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${${text}}" ${end} -1 ${text})
    endif()
  endforeach()
  if(NOT got_line STREQUAL want_line)
    message(FATAL_ERROR "suite_report_lines: ${REPORT} does not show the tests' words as they "
      "printed them: line ${line} of ${OUT} is\n  '${got_line}'\nwhere ${FIXTURE}.suite has\n  "
      "'${want_line}'")
  endif()
endwhile()
message(STATUS "the report shows each failure's and skip's words as the test printed them")
