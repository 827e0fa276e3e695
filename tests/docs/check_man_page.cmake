# SPDX-License-Identifier: MIT
#
# Renders a man page with `man -l --warnings` and fails on any warning or on
# an empty page. Run from the directory that holds man3/, so that a `.so`
# page finds its target.
#
#   cmake -DMAN=man -DPAGE=man3/name.3 -DEXPECT=text -P check_man_page.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT MAN OR MAN MATCHES "-NOTFOUND$")
  message(STATUS "SKIPPED: man is not installed (Debian: man-db), so ${PAGE} was not rendered")
  return()
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80 MAN_KEEP_FORMATTING=0
    "${MAN}" --warnings -l "${PAGE}"
  OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} (exit ${rc}):\n${warnings}")
endif()
if(NOT page MATCHES "${EXPECT}")
  message(FATAL_ERROR "${PAGE} rendered without '${EXPECT}':\n${page}")
endif()
message(STATUS "${PAGE}: renders without warnings")
