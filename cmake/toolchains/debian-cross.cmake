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
# Packages: the row's (g++-<triple>, qemu-user-static where emulated), and
# for a clang build that clang's package (clang-NN).

include("${CMAKE_CURRENT_LIST_DIR}/target-row.cmake")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR "${VMQ_TARGET_PROCESSOR}")
set(VMQ_TRIPLE "${VMQ_TARGET_TRIPLE}")
set(VMQ_CROSS_ROOT "/usr/${VMQ_TRIPLE}")

# The compilers: the row's GCC cross compilers, unless the caller names
# others as CMake's own conventions do (CC and CXX in the environment, or
# -DCMAKE_C_COMPILER and -DCMAKE_CXX_COMPILER), e.g. CC=clang-16
# CXX=clang++-16. A clang is told the triple (CMAKE_<LANG>_COMPILER_TARGET,
# which CMake passes as --target and GCC never sees); it then takes the
# headers, the libraries, the crt files, libstdc++ and the binutils (ld
# included) of the GCC cross toolchain the row's packages install under
# /usr/${VMQ_TRIPLE} and /usr/lib/gcc-cross/${VMQ_TRIPLE}, so it needs no
# sysroot or linker of its own, and a program it links runs with the same
# cross root as a g++ build's. Either way g++-<triple> must be there.
find_program(VMQ_CROSS_CXX "${VMQ_TRIPLE}-g++")
if(NOT VMQ_CROSS_CXX)
  message(FATAL_ERROR "no ${VMQ_TRIPLE}-g++ on PATH: the ${VMQ_TARGET} toolchain needs Debian's "
    "cross compiler (a clang takes its headers, libraries and binutils); install: "
    "${VMQ_TARGET_PACKAGES}")
endif()
foreach(vmq_lang_env IN ITEMS "C;CC;gcc" "CXX;CXX;g++")
  list(GET vmq_lang_env 0 vmq_lang)
  list(GET vmq_lang_env 1 vmq_env)
  list(GET vmq_lang_env 2 vmq_gnu)
  if(NOT CMAKE_${vmq_lang}_COMPILER AND "$ENV{${vmq_env}}" STREQUAL "")
    set(CMAKE_${vmq_lang}_COMPILER "${VMQ_TRIPLE}-${vmq_gnu}")
  endif()
  set(CMAKE_${vmq_lang}_COMPILER_TARGET "${VMQ_TRIPLE}")
endforeach()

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
