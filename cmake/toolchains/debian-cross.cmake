# SPDX-License-Identifier: MIT
#
# Shared part of the Debian cross toolchains: set VMQ_TRIPLE (the GNU
# triple of Debian's cross compiler, e.g. aarch64-linux-gnu) and
# CMAKE_SYSTEM_PROCESSOR, then include this file. Programs built for the
# target run under qemu-user (VMQ_QEMU_ARCH, on the CPU VMQ_QEMU_CPU if
# set) with the cross libc's root (-L), or, for a target the machine runs
# natively (VMQ_NATIVE_LOADER), through that root's own dynamic loader.
#
# Packages: g++-<triple> (Debian's cross compiler) and, where emulated,
# qemu-user-static.

set(CMAKE_SYSTEM_NAME Linux)
set(VMQ_CROSS_ROOT "/usr/${VMQ_TRIPLE}")

set(CMAKE_C_COMPILER "${VMQ_TRIPLE}-gcc")
set(CMAKE_CXX_COMPILER "${VMQ_TRIPLE}-g++")

if(DEFINED VMQ_NATIVE_LOADER)
  # The cross root's loader with the cross root's libraries: the host runs
  # the code itself, and no host multilib package is needed.
  set(CMAKE_CROSSCOMPILING_EMULATOR
    "${VMQ_CROSS_ROOT}/lib/${VMQ_NATIVE_LOADER};--library-path;${VMQ_CROSS_ROOT}/lib")
elseif(DEFINED VMQ_QEMU_CPU)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    "qemu-${VMQ_QEMU_ARCH}-static;-cpu;${VMQ_QEMU_CPU};-L;${VMQ_CROSS_ROOT}")
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR "qemu-${VMQ_QEMU_ARCH}-static;-L;${VMQ_CROSS_ROOT}")
endif()

set(CMAKE_FIND_ROOT_PATH "${VMQ_CROSS_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
