# SPDX-License-Identifier: MIT
#
# Installs a nested build of vmq made with a caller's FLAG in CFLAGS,
# CXXFLAGS and LDFLAGS, after checking that the flag really reached the
# compile flags and, for a shared library, its link line (else the test
# that follows would prove nothing), and that the outer build's own
# compile flags (OUTER_C_FLAGS, OUTER_CXX_FLAGS: a caller's, such as the
# matrix's -Werror) came first, as nested-build.cmake sets them: a nested
# project is the outer build's with FLAG added.
#
#   cmake -DBUILD_DIR=dir -DFLAG=-ffast-math "-DOUTER_C_FLAGS=..." "-DOUTER_CXX_FLAGS=..."
#         -P install_with_flag.cmake

cmake_minimum_required(VERSION 3.20)

foreach(lang C CXX)
  file(STRINGS "${BUILD_DIR}/CMakeCache.txt" line REGEX "^CMAKE_${lang}_FLAGS:STRING=")
  if(NOT line MATCHES "[= ]${FLAG}( |$)")
    message(FATAL_ERROR "${FLAG} did not reach the build's flags: ${line}")
  endif()
  string(REGEX MATCH "=(.*)" flags "${line}")
  set(flags "${CMAKE_MATCH_1}")
  string(STRIP "${OUTER_${lang}_FLAGS}" outer)
  string(FIND "${flags} " "${outer} " at)
  if(NOT outer STREQUAL "" AND NOT at EQUAL 0)
    message(FATAL_ERROR "the outer build's CMAKE_${lang}_FLAGS (${outer}) are not where the "
      "nested build's begin: ${line}")
  endif()
endforeach()
file(STRINGS "${BUILD_DIR}/CMakeCache.txt" shared REGEX "^BUILD_SHARED_LIBS:BOOL=")
file(GLOB_RECURSE link_scripts "${BUILD_DIR}/cdf/CMakeFiles/*/link.txt")
if(shared MATCHES "=OFF$")
  set(link_scripts "")  # an archive has no link line
elseif(NOT link_scripts)
  message(FATAL_ERROR "no link line of the library under ${BUILD_DIR}/cdf")
endif()
foreach(script IN LISTS link_scripts)
  file(READ "${script}" link)
  if(NOT link MATCHES " ${FLAG} ")
    message(FATAL_ERROR "the library's link line does not carry ${FLAG}: ${link}")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installing ${BUILD_DIR} failed")
endif()
message(STATUS "built with ${FLAG} in the flags (and on a shared library's link line), and "
  "installed")
