# SPDX-License-Identifier: MIT
#
# Renders a man page with `man -l --warnings` and fails on any warning or on
# an empty page. Run from the directory that holds man3/, so that a `.so`
# page finds its target. man runs under C.UTF-8, which every glibc system
# has: a locale the system has not generated (as reprotest sets one) would
# stop it. With CONTRACT_DIR, the rendered page must also give each row of
# the header's tables (exact results, libm's assumptions, flush-to-zero) on
# a line of its own, and each threshold on the line of the limit it names.
#
#   cmake -DMAN=man -DPAGE=man3/name.3 -DEXPECT=text [-DCONTRACT_DIR=dir]
#         -P check_man_page.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT MAN OR MAN MATCHES "-NOTFOUND$")
  message(STATUS "SKIPPED: man is not installed (Debian: man-db), so ${PAGE} was not rendered")
  return()
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING=0
    "${MAN}" --warnings -l "${PAGE}"
  OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} (exit ${rc}):\n${warnings}")
endif()
if(NOT page MATCHES "${EXPECT}")
  message(FATAL_ERROR "${PAGE} rendered without '${EXPECT}':\n${page}")
endif()
# regex_of(OUT TEXT): TEXT as a regular expression that matches it alone.
function(regex_of out text)
  string(REGEX REPLACE "([][()+*.^$?|\\])" "\\\\\\1" regex "${text}")
  set(${out} "${regex}" PARENT_SCOPE)
endfunction()

# expect_rows(TSV CELLS): each row of the header's table TSV gives its first
# CELLS cells on one line of the rendered page, in order (a wrapped last
# column may go on), so that a page which lost or changed a row fails.
function(expect_rows tsv cell_count)
  file(STRINGS "${CONTRACT_DIR}/${tsv}" rows)
  list(POP_FRONT rows)
  math(EXPR last "${cell_count} - 1")
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" cells "${row}")
    set(line_regex "\n +")
    set(shown "")
    foreach(i RANGE ${last})
      list(GET cells ${i} cell)
      regex_of(cell_regex "${cell}")
      if(i GREATER 0)
        string(APPEND line_regex "  +")
      endif()
      string(APPEND line_regex "${cell_regex}")
      string(APPEND shown " | ${cell}")
    endforeach()
    if(NOT page MATCHES "${line_regex}( |\n)")
      message(FATAL_ERROR "${PAGE} does not give the row${shown} of the header's table ${tsv} "
        "on one line:\n${page}")
    endif()
  endforeach()
endfunction()

if(CONTRACT_DIR)
  expect_rows(exact-results.tsv 4)
  expect_rows(ftz-daz.tsv 4)
  expect_rows(libm-assumptions.tsv 3)
  file(STRINGS "${CONTRACT_DIR}/thresholds.tsv" rows)
  list(POP_FRONT rows)
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" cells "${row}")
    list(GET cells 0 limit)
    list(GET cells 2 decimal)
    regex_of(limit_regex "${limit}")
    string(REPLACE "." "\\." decimal_regex "${decimal}")
    if(NOT page MATCHES "\n +${limit_regex} +${decimal_regex} ")
      message(FATAL_ERROR "${PAGE} does not give the threshold ${decimal} on the line of its "
        "limit, ${limit}:\n${page}")
    endif()
  endforeach()
endif()
message(STATUS "${PAGE}: renders without warnings")
