# SPDX-License-Identifier: MIT
#
# A target's CTest JUnit report against the host's list of tests: every
# target registers the same tests (a test it cannot run is skipped, saying
# why), so a target whose report lacks a test of the host's, has one more,
# or skips one without a reason, has not run the suite. Writes OUT: a line
# "tests passed failed skipped", then "skipped NAME: REASON" for each skip
# and "missing NAME" or "extra NAME" for each difference; fails on any
# difference or skip without a reason. Each failed test is a line "failed
# NAME", then the first lines of its output that say what failed, each
# after "  | ", as the test printed them (its reasons likewise).
#
#   cmake -DJUNIT=ctest-junit.xml -DHOST_TESTS=host.tests -DOUT=target.suite
#         -P suite_report.cmake

cmake_minimum_required(VERSION 3.20)

foreach(var JUNIT HOST_TESTS OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "suite_report: ${var} is not set")
  endif()
endforeach()

# A CMake list splits at every ";", but not after a "\" nor inside an open
# "[", and a test's output may print any of them. So the report is read
# with each held as a control character that XML text cannot hold (CTest
# writes one in a test's output as "[NON-XML-CHAR-0x..]"), and each is
# given back as the lines are written: a message is shown as it was printed.
string(ASCII 1 held_semicolon)
string(ASCII 2 held_backslash)
string(ASCII 3 held_open)
string(ASCII 4 held_close)
function(hold out text)
  string(REPLACE "\\" "${held_backslash}" text "${text}")
  string(REPLACE ";" "${held_semicolon}" text "${text}")
  string(REPLACE "[" "${held_open}" text "${text}")
  string(REPLACE "]" "${held_close}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(give_back out text)
  string(REPLACE "${held_semicolon}" ";" text "${text}")
  string(REPLACE "${held_open}" "[" text "${text}")
  string(REPLACE "${held_close}" "]" text "${text}")
  string(REPLACE "${held_backslash}" "\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# XML's escapes, undone, in held text (each ";" held): "&amp;" last, so
# that an escaped "&lt;" stays "&lt;".
function(unescape out text)
  string(REPLACE "&apos${held_semicolon}" "'" text "${text}")
  string(REPLACE "&quot${held_semicolon}" "\"" text "${text}")
  string(REPLACE "&lt${held_semicolon}" "<" text "${text}")
  string(REPLACE "&gt${held_semicolon}" ">" text "${text}")
  string(REPLACE "&amp${held_semicolon}" "&" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${JUNIT}" xml)
hold(xml "${xml}")
# One testcase per element of the list: "<testcase" starts each.
string(REPLACE "<testcase " ";<testcase " cases "${xml}")
list(POP_FRONT cases)
set(names "")
set(passed 0)
set(failed 0)
set(skipped 0)
set(lines "")
set(problems "")
foreach(case IN LISTS cases)
  if(NOT case MATCHES "^<testcase name=\"([^\"]*)\"[^>]* status=\"([a-z]*)\"")
    give_back(case "${case}")
    message(FATAL_ERROR "suite_report: ${JUNIT} has a test case of another form: ${case}")
  endif()
  unescape(name "${CMAKE_MATCH_1}")
  set(status "${CMAKE_MATCH_2}")
  list(APPEND names "${name}")
  if(status STREQUAL "run")
    math(EXPR passed "${passed} + 1")
  elseif(status STREQUAL "notrun")
    math(EXPR skipped "${skipped} + 1")
    # The reason: our own "SKIPPED: ..." line, or the line after
    # GoogleTest's "Skipped".
    set(reason "")
    if(case MATCHES "SKIPPED: ([^\n<]*)")
      set(reason "${CMAKE_MATCH_1}")
    elseif(case MATCHES ": Skipped\n([^\n<]+)")
      set(reason "${CMAKE_MATCH_1}")
    endif()
    unescape(reason "${reason}")
    string(STRIP "${reason}" reason)
    if(reason STREQUAL "")
      string(APPEND problems "${name} is skipped without a reason\n")
    endif()
    string(APPEND lines "skipped ${name}: ${reason}\n")
  else()
    math(EXPR failed "${failed} + 1")
    # The failure's own words, where a maintainer reads them: the output
    # from its first line that says what failed. Of GoogleTest's, the
    # failure's place and the test's own message after the values it
    # compared; of another, the first six lines.
    string(APPEND lines "failed ${name}\n")
    if(case MATCHES "<system-out>(.*)</system-out>")
      unescape(output "${CMAKE_MATCH_1}")
      # A test of a nested project (ctest --build-and-test: the install,
      # fast-math and LTO tests) prints that project's configure and build
      # output and its test command's line, whose "--output-on-failure"
      # would read as the failure, then "Test command failed: COMMAND" and
      # the command's own output. Where the command is a nested ctest, a
      # failed test's line ("2/2 Test #2: NAME ...***Failed") comes before
      # that test's own output, which says why: the excerpt is that line,
      # then the first lines of that output that say what failed.
      set(nested "")
      if(output MATCHES "\nTest command failed: [^\n]*\n(.*)")
        set(output "${CMAKE_MATCH_1}")
        if("\n${output}" MATCHES "\n([0-9]+/[0-9]+ Test +#[0-9]+: [^\n]*\\*\\*\\*[^\n]*)\n(.*)")
          set(nested "  | ${CMAKE_MATCH_1}")
          set(output "${CMAKE_MATCH_2}")
        endif()
      endif()
      string(REGEX MATCH "[^\n]*([Ff]ailure|[Ee]rror|FAILED|failed|differ)[^\n]*\n.*" from "${output}")
      if(from STREQUAL "")
        set(from "${output}")
      endif()
      string(REGEX REPLACE "\n+$" "" from "${from}")
      string(REPLACE "\n" ";" from "${from}")
      set(kept "")
      set(first ON)
      set(gtest OFF)
      foreach(line IN LISTS from)
        if(first AND line MATCHES ": Failure$")
          set(gtest ON)
        elseif(gtest AND line MATCHES "^(Expected equality of these values:|Value of: |Expected: |  |Which is: )")
          continue()
        endif()
        set(first OFF)
        list(APPEND kept "  | ${line}")
        list(LENGTH kept count)
        if((gtest AND count EQUAL 3) OR count EQUAL 6)
          break()
        endif()
      endforeach()
      if(nested)
        list(PREPEND kept "${nested}")
      endif()
      list(JOIN kept "\n" kept)
      string(APPEND lines "${kept}\n")
    endif()
  endif()
endforeach()

file(READ "${HOST_TESTS}" host)
hold(host "${host}")
string(REGEX REPLACE "\n+$" "" host "${host}")
string(REPLACE "\n" ";" host "${host}")
list(REMOVE_ITEM host "")
list(LENGTH host host_count)
list(LENGTH names count)
foreach(name IN LISTS host)
  if(NOT name IN_LIST names)
    string(APPEND lines "missing ${name}\n")
    string(APPEND problems "the host's test ${name} is not in the report\n")
  endif()
endforeach()
foreach(name IN LISTS names)
  if(NOT name IN_LIST host)
    string(APPEND lines "extra ${name}\n")
    string(APPEND problems "${name} is not one of the host's tests\n")
  endif()
endforeach()
give_back(lines "${lines}")
give_back(problems "${problems}")
file(WRITE "${OUT}" "${count} ${passed} ${failed} ${skipped}\n${lines}")
if(problems)
  message(FATAL_ERROR "suite_report: ${JUNIT}, ${count} tests, the host has ${host_count}:\n"
    "${problems}")
endif()
message(STATUS "${count} tests, as the host has: ${passed} passed, ${failed} failed, "
  "${skipped} skipped, each saying why")
