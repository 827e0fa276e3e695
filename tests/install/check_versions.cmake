# SPDX-License-Identifier: MIT
#
# Fails unless every place that states vmq's version states the project's:
# the newest entries of CHANGELOG.md and debian/changelog (its upstream
# part), every X.Y.Z in the README (the file names it gives; X.Y.Z-N, the
# Debian version, must be debian/changelog's), and, given a build, the
# shared library's file name (libvmq.so.X.Y.Z on ELF), the CMake package's
# version file and vmq.pc. Also fails unless both Debian binary packages
# are Multi-Arch: same, as their multiarch paths require.
#
#   cmake -DVERSION=X.Y.Z -DSOURCE_DIR=... [-DVERSION_FILE=... -DPC_FILE=...]
#         [-DLIBRARY=path -DELF_SHARED=ON] -P check_versions.cmake

cmake_minimum_required(VERSION 3.20)

foreach(var VERSION SOURCE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_versions: ${var} is not set")
  endif()
endforeach()

set(errors "")
macro(expect what found)
  if(NOT "${found}" STREQUAL "${VERSION}")
    string(APPEND errors "${what} says '${found}', the project is ${VERSION}\n")
  endif()
endmacro()

if(ELF_SHARED)
  get_filename_component(name "${LIBRARY}" NAME)
  string(REGEX REPLACE "^libvmq\\.so\\.?" "" found "${name}")
  expect("the shared library's file name (${name})" "${found}")
endif()

if(DEFINED VERSION_FILE)
  file(STRINGS "${VERSION_FILE}" line REGEX "^set\\(PACKAGE_VERSION \"" LIMIT_COUNT 1)
  string(REGEX REPLACE "^set\\(PACKAGE_VERSION \"([^\"]*)\"\\)$" "\\1" found "${line}")
  expect("${VERSION_FILE}" "${found}")
endif()
if(DEFINED PC_FILE)
  file(STRINGS "${PC_FILE}" line REGEX "^Version: " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Version: " "" found "${line}")
  expect("vmq.pc" "${found}")
endif()

file(STRINGS "${SOURCE_DIR}/CHANGELOG.md" line REGEX "^## [0-9]" LIMIT_COUNT 1)
string(REGEX REPLACE "^## ([^ ]+).*" "\\1" found "${line}")
expect("CHANGELOG.md's newest entry" "${found}")

# The release tarball leaves the Debian packaging out: check it where it is.
if(EXISTS "${SOURCE_DIR}/debian/changelog")
  file(STRINGS "${SOURCE_DIR}/debian/changelog" line LIMIT_COUNT 1)
  # "vmq (1.0.0-1) unstable; ..." or, for a native package, "vmq (1.0.0) ...":
  # the upstream version is what comes before the Debian revision.
  string(REGEX REPLACE "^vmq \\(([^)]*)\\).*" "\\1" debian_version "${line}")
  string(REGEX REPLACE "-[^-]*$" "" found "${debian_version}")
  expect("debian/changelog's newest entry (${debian_version})" "${found}")
endif()

# Every X.Y.Z in the README is a file name or a version of vmq's.
file(READ "${SOURCE_DIR}/README.md" readme)
string(REGEX MATCHALL "[0-9]+\\.[0-9]+\\.[0-9]+(-[0-9]+)?" named "${readme}")
if(NOT named)
  string(APPEND errors "README.md names no versioned file: is this the right README?\n")
endif()
foreach(stated IN LISTS named)
  string(REGEX MATCH "^[0-9]+\\.[0-9]+\\.[0-9]+" found "${stated}")
  expect("README.md's ${stated}" "${found}")
  if(stated MATCHES "-[0-9]+$" AND DEFINED debian_version AND NOT stated STREQUAL debian_version)
    string(APPEND errors "README.md gives the Debian version ${stated}, debian/changelog "
      "${debian_version}\n")
  endif()
endforeach()

# Multi-Arch: same on each binary package of debian/control.
if(EXISTS "${SOURCE_DIR}/debian/control")
  file(READ "${SOURCE_DIR}/debian/control" control)
  string(REGEX MATCHALL "\nPackage: [^\n]+(\n[^\n]+)*" stanzas "${control}")
  list(LENGTH stanzas count)
  if(count LESS 2)
    string(APPEND errors "debian/control has ${count} binary packages, not 2\n")
  endif()
  foreach(stanza IN LISTS stanzas)
    string(REGEX MATCH "Package: ([^\n]+)" _ "${stanza}")
    set(package "${CMAKE_MATCH_1}")
    if(NOT stanza MATCHES "\nMulti-Arch: same(\n|$)")
      string(APPEND errors "debian/control: ${package} is not Multi-Arch: same\n")
    endif()
  endforeach()
endif()

if(errors)
  message(FATAL_ERROR "check_versions:\n${errors}")
endif()
message(STATUS "version ${VERSION} everywhere; the Debian packages, where debian/ is, Multi-Arch: same")
