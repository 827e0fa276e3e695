# SPDX-License-Identifier: MIT
#
# The release tarball: vmq-VERSION.tar.xz and vmq-VERSION.tar.xz.sha256 in
# OUT_DIR, made from the files git tracks at HEAD, under the directory
# vmq-VERSION/, less those .gitattributes marks export-ignore (debian/,
# which the Debian source package carries). git archive sorts the entries, gives them the commit's time
# and owner 0 (numeric), and xz runs single-threaded at a fixed preset, so
# the same commit always gives the same bytes. Uncommitted changes are not
# in it: the script refuses a work tree that has any, so that a tarball
# never claims a version its contents are not.
#
#   cmake -DSOURCE_DIR=... -DOUT_DIR=... -DVERSION=X.Y.Z -DGIT=git -DXZ=xz -P vmqDist.cmake

cmake_minimum_required(VERSION 3.20)

foreach(var SOURCE_DIR OUT_DIR VERSION GIT XZ)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "" OR "${${var}}" MATCHES "NOTFOUND$")
    message(FATAL_ERROR "dist: ${var} is not set (git and xz-utils are needed)")
  endif()
endforeach()

execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
  OUTPUT_VARIABLE changes RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dist: ${SOURCE_DIR} is not a git work tree")
endif()
if(NOT changes STREQUAL "")
  message(FATAL_ERROR "dist: the work tree has uncommitted changes; commit them first:\n${changes}")
endif()

set(name "vmq-${VERSION}")
set(tarball "${OUT_DIR}/${name}.tar.xz")
file(MAKE_DIRECTORY "${OUT_DIR}")
execute_process(
  COMMAND "${GIT}" -C "${SOURCE_DIR}" -c tar.umask=0022 archive --format=tar "--prefix=${name}/" HEAD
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
