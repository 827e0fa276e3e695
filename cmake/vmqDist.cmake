# SPDX-License-Identifier: MIT
#
# The release tarball: vmq-VERSION.tar.xz and vmq-VERSION.tar.xz.sha256 in
# OUT_DIR, made from the files git tracks at HEAD, under the directory
# vmq-VERSION/, less the paths of VMQ_DIST_EXCLUDED (vmqDistExcluded.cmake). git archive
# sorts the entries, gives them the commit's time and owner 0 (numeric),
# and xz runs single-threaded at a fixed preset, so the same commit always
# gives the same bytes. Uncommitted changes are not in it: the script
# refuses a work tree that has any, so that a tarball never claims a version
# its contents are not, and it refuses a tree whose copies of the version
# disagree (a release half done, docs/development.md#making-a-release).
#
#   cmake -DSOURCE_DIR=... -DOUT_DIR=... -DVERSION=X.Y.Z -P vmqDist.cmake
#   cmake -DSOURCE_DIR=... -DLIST=file -P vmqDist.cmake   (the file names only)

cmake_minimum_required(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/vmqDistExcluded.cmake")

foreach(var SOURCE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "dist: ${var} is not set")
  endif()
endforeach()
find_program(GIT git)
if(NOT GIT)
  message(FATAL_ERROR "dist: git is not installed (Debian: git); the tarball is made from the "
    "commit git has")
endif()
set(excludes "")
foreach(path IN LISTS VMQ_DIST_EXCLUDED)
  list(APPEND excludes ":(exclude)${path}")
endforeach()

if(DEFINED LIST)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" archive --format=tar HEAD -- . ${excludes}
    COMMAND tar -t OUTPUT_FILE "${LIST}" RESULTS_VARIABLE results)
  foreach(rc IN LISTS results)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dist: git archive | tar -t failed (${results})")
    endif()
  endforeach()
  return()
endif()

foreach(var OUT_DIR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "dist: ${var} is not set")
  endif()
endforeach()
find_program(XZ xz)
if(NOT XZ)
  message(FATAL_ERROR "dist: xz is not installed (Debian: xz-utils)")
endif()
execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
  OUTPUT_VARIABLE changes RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dist: ${SOURCE_DIR} is not a git work tree")
endif()
if(NOT changes STREQUAL "")
  message(FATAL_ERROR "dist: the work tree has uncommitted changes; commit them first:\n${changes}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -DVERSION=${VERSION} -DSOURCE_DIR=${SOURCE_DIR}
    -P "${SOURCE_DIR}/tests/install/check_versions.cmake" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dist: the tree does not state version ${VERSION} everywhere: a release half "
    "done? (docs/development.md#making-a-release)")
endif()

set(name "vmq-${VERSION}")
set(tarball "${OUT_DIR}/${name}.tar.xz")
file(MAKE_DIRECTORY "${OUT_DIR}")
execute_process(
  COMMAND "${GIT}" -C "${SOURCE_DIR}" -c tar.umask=0022 archive --format=tar "--prefix=${name}/"
    HEAD -- . ${excludes}
  COMMAND "${XZ}" -6 --threads=1 --stdout
  OUTPUT_FILE "${tarball}" RESULTS_VARIABLE results)
foreach(rc IN LISTS results)
  if(NOT rc EQUAL 0)
    file(REMOVE "${tarball}")
    message(FATAL_ERROR "dist: git archive | xz failed (${results})")
  endif()
endforeach()
file(SHA256 "${tarball}" sum)
file(WRITE "${tarball}.sha256" "${sum}  ${name}.tar.xz\n")
message(STATUS "${tarball}\n   sha256 ${sum}")
