# SPDX-License-Identifier: MIT
#
# Fails unless the release tarball (the dist target's git archive, listed
# by cmake/vmqDist.cmake) holds exactly the files git tracks at HEAD less
# those cmake/vmqDistExcluded.cmake leaves out on purpose. Skipped outside
# a git work tree (the tarball itself has none).
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P check_tarball.cmake

cmake_minimum_required(VERSION 3.20)

find_program(GIT git)
if(NOT GIT OR NOT EXISTS "${SOURCE_DIR}/.git")
  message(STATUS "SKIPPED: not a git work tree with git installed: the tarball is made from git's "
    "commit")
  return()
endif()
include("${SOURCE_DIR}/cmake/vmqDistExcluded.cmake")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE_DIR} -DLIST=${WORK_DIR}/tarball.list
  -P "${SOURCE_DIR}/cmake/vmqDist.cmake" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_tarball: the tarball's files could not be listed")
endif()
file(STRINGS "${WORK_DIR}/tarball.list" archived)
list(FILTER archived EXCLUDE REGEX "/$")  # directories
execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" ls-tree -r --name-only HEAD
  OUTPUT_VARIABLE tracked RESULT_VARIABLE rc)
string(REPLACE "\n" ";" tracked "${tracked}")
list(FILTER tracked EXCLUDE REGEX "^$")
set(expected "")
foreach(file IN LISTS tracked)
  set(left_out OFF)
  foreach(path IN LISTS VMQ_DIST_EXCLUDED)
    if(file STREQUAL path OR file MATCHES "^${path}/")
      set(left_out ON)
    endif()
  endforeach()
  if(NOT left_out)
    list(APPEND expected "${file}")
  endif()
endforeach()
set(errors "")
foreach(file IN LISTS expected)
  if(NOT file IN_LIST archived)
    string(APPEND errors "git tracks ${file}, which the tarball lacks\n")
  endif()
endforeach()
foreach(file IN LISTS archived)
  if(NOT file IN_LIST expected)
    string(APPEND errors "the tarball has ${file}, which it should not\n")
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "check_tarball: the release tarball is not git's files less "
    "cmake/vmqDistExcluded.cmake's:\n${errors}")
endif()
list(LENGTH archived count)
message(STATUS "the tarball holds git's ${count} files less those left out on purpose")
