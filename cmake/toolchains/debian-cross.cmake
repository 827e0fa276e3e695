# SPDX-License-Identifier: MIT
#
# Shared part of the Debian cross toolchains: the target's file sets
# VMQ_TARGET and includes this one, which reads the target's row of
# targets.txt. Programs built for the target run with the cross root's own
# dynamic loader and libraries only, natively or under qemu-user: the
# loader is run as the program, with --library-path and without the host's
# ld.so.cache, so multiarch libraries this machine may also have for the
# target (libc6:arm64 and the like, under /usr/lib/<triple>) are never
# mixed with the cross root's.
#
# Packages: the row's (g++-<triple>, qemu-user-static where emulated).

include("${CMAKE_CURRENT_LIST_DIR}/target-row.cmake")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR "${VMQ_TARGET_PROCESSOR}")
set(VMQ_TRIPLE "${VMQ_TARGET_TRIPLE}")
set(VMQ_CROSS_ROOT "/usr/${VMQ_TRIPLE}")

find_program(VMQ_CROSS_CXX "${VMQ_TRIPLE}-g++")
if(NOT VMQ_CROSS_CXX)
  message(FATAL_ERROR "no ${VMQ_TRIPLE}-g++ on PATH: the ${VMQ_TARGET} toolchain needs Debian's "
    "cross compiler; install: ${VMQ_TARGET_PACKAGES}")
endif()
set(CMAKE_C_COMPILER "${VMQ_TRIPLE}-gcc")
set(CMAKE_CXX_COMPILER "${VMQ_TRIPLE}-g++")

set(vmq_loader_command
  "${VMQ_CROSS_ROOT}/${VMQ_TARGET_LOADER};--inhibit-cache;--library-path;${VMQ_CROSS_ROOT}/lib")
# What runs the target's programs must be there, or every test would fail
# without saying why.
if(VMQ_TARGET_RUNS_WITH MATCHES "^(loader|qemu)$" AND NOT EXISTS "${VMQ_CROSS_ROOT}/${VMQ_TARGET_LOADER}")
  message(FATAL_ERROR "the ${VMQ_TARGET} loader ${VMQ_CROSS_ROOT}/${VMQ_TARGET_LOADER} is not "
    "there: check targets.txt's loader column and the packages: ${VMQ_TARGET_PACKAGES}")
endif()
if(VMQ_TARGET_RUNS_WITH STREQUAL "loader")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${vmq_loader_command}")
elseif(VMQ_TARGET_RUNS_WITH STREQUAL "qemu")
  set(vmq_qemu "qemu-${VMQ_TARGET_QEMU}-static")
  find_program(VMQ_QEMU_PROGRAM "${vmq_qemu}")
  if(NOT VMQ_QEMU_PROGRAM)
    message(FATAL_ERROR "no ${vmq_qemu} on PATH to run the ${VMQ_TARGET} tests: check targets.txt's "
      "qemu column and the packages: ${VMQ_TARGET_PACKAGES}")
  endif()
  if(VMQ_TARGET_CPU)
    list(APPEND vmq_qemu -cpu "${VMQ_TARGET_CPU}")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR "${vmq_qemu};${vmq_loader_command}")
elseif(NOT VMQ_TARGET_RUNS_WITH MATCHES "^(none|refuses)$")
  message(FATAL_ERROR "targets.txt: '${VMQ_TARGET_RUNS_WITH}' is no way to run a Linux target")
endif()

set(CMAKE_FIND_ROOT_PATH "${VMQ_CROSS_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
