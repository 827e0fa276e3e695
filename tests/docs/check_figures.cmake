# SPDX-License-Identifier: MIT
#
# The figures the documents repeat, checked against their one source:
#   - the number of reference values (README, docs/development.md,
#     docs/platforms.md) is the number of cases in
#     tests/oracle/exponential_oracle.txt, and "all modes" four times it;
#   - with WHOLE_SUITE (a build with the example's tests too), docs/platforms.md's
#     count of the host's tests is the number of tests this build defines,
#     and every "N passed, M skipped" there adds up to it;
#   - the README's prerequisite packages are the ones .ci/run installs for
#     the README's commands and the ones docs/development.md names;
#   - with README_PLATFORM (the build the README's commands make: Linux
#     x86-64, shared, Release), the README names every skip it declares.
#
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... [-DWHOLE_SUITE=ON] [-DREADME_PLATFORM=ON]
#         -P check_figures.cmake

cmake_minimum_required(VERSION 3.20)

set(errors "")
# TEXT of FILE with each run of white space one space: a figure may be
# wrapped anywhere.
function(read_flat out file)
  file(READ "${SOURCE_DIR}/${file}" text)
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
# N with a comma before each group of three digits, as the documents write it.
function(with_commas out n)
  set(text "${n}")
  while(text MATCHES "^([0-9]+)([0-9][0-9][0-9])(,.*)?$")
    set(text "${CMAKE_MATCH_1},${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
# Every match of REGEX in FILE gives, as its first group, WANT (FROM says
# where WANT comes from); at least one must match.
function(expect_figure file regex want from)
  read_flat(text "${file}")
  string(REGEX MATCHALL "${regex}" matches "${text}")
  if(NOT matches)
    set(errors "${errors}${file}: no longer says '${regex}' (update tests/docs/check_figures.cmake)\n"
      PARENT_SCOPE)
    return()
  endif()
  foreach(match IN LISTS matches)
    string(REGEX MATCH "${regex}" match "${match}")
    if(NOT CMAKE_MATCH_1 STREQUAL want)
      set(errors "${errors}${file}: '${match}', where ${from} is ${want}\n" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# The reference values.
file(STRINGS "${SOURCE_DIR}/tests/oracle/exponential_oracle.txt" cases REGEX "^[a-z]")
list(LENGTH cases oracle)
with_commas(oracle_text ${oracle})
math(EXPR all_modes "4 * ${oracle}")
with_commas(all_modes_text ${all_modes})
set(from "the number of cases in tests/oracle/exponential_oracle.txt")
expect_figure(README.md "against ([0-9,]+) reference values" "${oracle_text}" "${from}")
expect_figure(docs/development.md "against ([0-9,]+) committed reference values" "${oracle_text}"
  "${from}")
expect_figure(docs/development.md "holds ([0-9,]+) inputs" "${oracle_text}" "${from}")
expect_figure(docs/platforms.md "the ([0-9,]+) reference inputs" "${oracle_text}" "${from}")
expect_figure(docs/platforms.md "round-to-nearest \\(of ([0-9,]+)\\)" "${oracle_text}" "${from}")
expect_figure(docs/platforms.md "all modes \\(of ([0-9,]+)\\)" "${all_modes_text}"
  "four times ${from}")

# The tests this build defines: its CTestTestfile.cmake files, read with
# add_test counting (what ctest -N would count, without writing its log).
set(defined 0)
macro(add_test)
  math(EXPR defined "${defined} + 1")
endmacro()
macro(set_tests_properties)
endmacro()
macro(subdirs dir)
  include("${CMAKE_CURRENT_LIST_DIR}/${dir}/CTestTestfile.cmake" OPTIONAL)
endmacro()
include("${BUILD_DIR}/CTestTestfile.cmake")
if(WHOLE_SUITE)
  set(from "the number of tests the build defines")
  expect_figure(docs/platforms.md "the host's ([0-9]+) tests" "${defined}" "${from}")
  expect_figure(docs/platforms.md "suite \\(of ([0-9]+)\\)" "${defined}" "${from}")
  expect_figure(docs/platforms.md "suite, `-Werror` \\(of ([0-9]+)\\)" "${defined}" "${from}")
  read_flat(platforms docs/platforms.md)
  string(REGEX MATCHALL "\\| [0-9]+ passed, [0-9]+ skipped \\|" rows "${platforms}")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "([0-9]+) passed, ([0-9]+) skipped" row "${row}")
    math(EXPR sum "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")
    if(NOT sum EQUAL defined)
      string(APPEND errors "docs/platforms.md: '${row}' adds up to ${sum}, not the build's ${defined}\n")
    endif()
  endforeach()
endif()

# The prerequisites: the README's apt-get line, .ci/run's list, and
# docs/development.md's.
read_flat(readme README.md)
read_flat(development docs/development.md)
file(STRINGS "${SOURCE_DIR}/.ci/run" ci_line REGEX "^readme_prerequisites=\\(")
string(REGEX REPLACE "^readme_prerequisites=\\(([^)]*)\\).*" "\\1" ci "${ci_line}")
if(readme MATCHES "sudo apt-get install -y ([a-z0-9 .+-]+) ```")
  set(prerequisites "${CMAKE_MATCH_1}")
else()
  string(APPEND errors "README.md: no prerequisites line 'sudo apt-get install -y ...'\n")
endif()
if(development MATCHES "the README's prerequisites \\(`([^`]*)`\\)")
  set(named "${CMAKE_MATCH_1}")
else()
  string(APPEND errors "docs/development.md: no longer names the README's prerequisites\n")
endif()
foreach(list prerequisites ci named)
  string(STRIP "${${list}}" ${list})
  string(REPLACE " " ";" ${list} "${${list}}")
  list(SORT ${list})
endforeach()
if(NOT prerequisites STREQUAL ci OR NOT prerequisites STREQUAL named)
  string(APPEND errors "the README's prerequisites (${prerequisites}), .ci/run's (${ci}) and "
    "docs/development.md's (${named}) differ\n")
endif()

# The skips the README tells of, on its platform.
if(README_PLATFORM)
  file(STRINGS "${BUILD_DIR}/tests/expected-skips.tsv" skips)
  foreach(skip IN LISTS skips)
    string(REGEX REPLACE "\t.*" "" name "${skip}")
    string(FIND "${readme}" "`${name}`" at)
    if(at LESS 0)
      string(APPEND errors "README.md does not name `${name}`, which this build skips\n")
    endif()
  endforeach()
endif()

if(errors)
  message(FATAL_ERROR "check_figures:\n${errors}")
endif()
message(STATUS "the documents' figures are their sources': ${oracle} reference values, "
  "${defined} tests, the prerequisites")
