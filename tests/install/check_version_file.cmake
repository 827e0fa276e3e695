# SPDX-License-Identifier: MIT
#
# What find_package(vmq VERSION) accepts, from the version file the build
# writes, and from the same kind of file for a future 2.0.0: a request is
# met by the same major version, at the requested minor or later.
#
#   cmake -DVERSION_FILE=vmqConfigVersion.cmake -DWORK_DIR=dir -DSIZEOF_VOID_P=8
#         -P check_version_file.cmake

cmake_minimum_required(VERSION 3.20)
include(CMakePackageConfigHelpers)

set(errors "")
# Loads FILE as find_package would for a request of REQUEST.
function(check file request want)
  set(PACKAGE_FIND_VERSION "${request}")
  string(REPLACE "." ";" parts "${request}")
  list(LENGTH parts count)
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  set(PACKAGE_FIND_VERSION_MINOR 0)
  set(PACKAGE_FIND_VERSION_PATCH 0)
  if(count GREATER 1)
    list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  endif()
  if(count GREATER 2)
    list(GET parts 2 PACKAGE_FIND_VERSION_PATCH)
  endif()
  set(PACKAGE_FIND_VERSION_COUNT ${count})
  set(CMAKE_SIZEOF_VOID_P ${SIZEOF_VOID_P})  # a consumer of the same target
  include("${file}")
  if(PACKAGE_VERSION_UNSUITABLE)
    set(PACKAGE_VERSION_COMPATIBLE FALSE)
  endif()
  if(PACKAGE_VERSION_COMPATIBLE)
    set(got accepted)
  else()
    set(got refused)
  endif()
  message(STATUS "vmq ${PACKAGE_VERSION}, find_package(vmq ${request}): ${got}")
  if(NOT got STREQUAL want)
    set(errors "${errors}vmq ${PACKAGE_VERSION} ${got} a request for ${request}, expected ${want}\n"
      PARENT_SCOPE)
  endif()
endfunction()

write_basic_package_version_file("${WORK_DIR}/vmq2ConfigVersion.cmake"
  VERSION 2.0.0 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)

foreach(case "0.9 refused" "1.0 accepted" "1.0.0 accepted" "1.1 refused" "2.0 refused")
  separate_arguments(case)
  list(GET case 0 request)
  list(GET case 1 want)
  check("${VERSION_FILE}" ${request} ${want})
endforeach()
check("${WORK_DIR}/vmq2ConfigVersion.cmake" 1.0 refused)
check("${WORK_DIR}/vmq2ConfigVersion.cmake" 2.0 accepted)

if(errors)
  message(FATAL_ERROR "check_version_file:\n${errors}")
endif()
