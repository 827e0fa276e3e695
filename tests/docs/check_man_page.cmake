# SPDX-License-Identifier: MIT
#
# Renders a man page with `man -l --warnings` and fails on any warning or on
# an empty page. Run from the directory that holds man3/, so that a `.so`
# page finds its target. man runs under C.UTF-8, which every glibc system
# has: a locale the system has not generated (as reprotest sets one) would
# stop it. With CONTRACT_DIR, the rendered page must also give each
# threshold of the header on the line of the limit it names.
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
if(CONTRACT_DIR)
  file(STRINGS "${CONTRACT_DIR}/thresholds.tsv" rows)
  list(POP_FRONT rows)
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" cells "${row}")
    list(GET cells 0 limit)
    list(GET cells 2 decimal)
    string(REGEX REPLACE "([][()+*.^$?|\\\\])" "\\\\\\1" limit_regex "${limit}")
    string(REPLACE "." "\\." decimal_regex "${decimal}")
    if(NOT page MATCHES "\n +${limit_regex} +${decimal_regex} ")
      message(FATAL_ERROR "${PAGE} does not give the threshold ${decimal} on the line of its "
        "limit, ${limit}:\n${page}")
    endif()
  endforeach()
endif()
message(STATUS "${PAGE}: renders without warnings")
