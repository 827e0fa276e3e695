# SPDX-License-Identifier: MIT
#
# Fails unless the Debian packaging is whole: every test script in
# debian/tests is named in its control file and every name there has its
# script; no test is allowed stderr (each passes without: a warning a
# consumer would see, such as CMake's deprecation of an old
# cmake_minimum_required, fails it); and the lintian override for a first
# upload that closes no bug is there exactly while debian/changelog has one
# entry (lintian calls it unused on a later upload). Skipped where there is
# no debian/ (the release tarball leaves it out).
#
#   cmake -DSOURCE_DIR=... -P check_debian.cmake

cmake_minimum_required(VERSION 3.20)

set(debian "${SOURCE_DIR}/debian")
if(NOT EXISTS "${debian}/control")
  message(STATUS "SKIPPED: no debian/ here (the release tarball leaves the packaging out)")
  return()
endif()
set(errors "")

file(STRINGS "${debian}/tests/control" control)
set(named "")
foreach(line IN LISTS control)
  if(line MATCHES "^Tests: *(.*)$")
    string(REGEX REPLACE "[ ,]+" ";" tests "${CMAKE_MATCH_1}")
    list(APPEND named ${tests})
  elseif(line MATCHES "allow-stderr")
    string(APPEND errors "debian/tests/control allows a test stderr: ${line}\n")
  endif()
endforeach()
file(GLOB files RELATIVE "${debian}/tests" "${debian}/tests/*")
foreach(file IN LISTS files)
  file(STRINGS "${debian}/tests/${file}" first LIMIT_COUNT 1)
  if(first MATCHES "^#!" AND NOT file IN_LIST named)
    string(APPEND errors "debian/tests/${file} is a test script that control does not name\n")
  endif()
endforeach()
foreach(test IN LISTS named)
  if(NOT EXISTS "${debian}/tests/${test}")
    string(APPEND errors "debian/tests/control names ${test}, which has no script\n")
  endif()
endforeach()

file(STRINGS "${debian}/changelog" entries REGEX "^vmq \\(")
list(LENGTH entries entry_count)
file(GLOB overrides "${debian}/*.lintian-overrides")
foreach(file IN LISTS overrides)
  file(READ "${file}" text)
  get_filename_component(name "${file}" NAME)
  if(entry_count EQUAL 1 AND NOT text MATCHES "initial-upload-closes-no-bugs")
    string(APPEND errors "debian/${name} lacks the first upload's initial-upload-closes-no-bugs\n")
  elseif(entry_count GREATER 1 AND text MATCHES "initial-upload-closes-no-bugs")
    string(APPEND errors "debian/${name} overrides initial-upload-closes-no-bugs, which a later "
      "upload (debian/changelog has ${entry_count} entries) does not raise: lintian calls it "
      "unused\n")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "check_debian:\n${errors}")
endif()
list(LENGTH named count)
message(STATUS "debian/: ${count} autopkgtests, each named and none allowed stderr; the overrides "
  "fit ${entry_count} changelog entries")
