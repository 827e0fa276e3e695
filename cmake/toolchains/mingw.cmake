# SPDX-License-Identifier: MIT
#
# Shared part of the Windows toolchains: Debian's MinGW-w64 compilers, posix
# thread model (GoogleTest needs std::thread), programs run under wine. The
# target's file sets VMQ_TARGET and includes this one, which reads the
# target's row of targets.txt.

include("${CMAKE_CURRENT_LIST_DIR}/target-row.cmake")

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR "${VMQ_TARGET_PROCESSOR}")
set(VMQ_TRIPLE "${VMQ_TARGET_TRIPLE}")

find_program(VMQ_CROSS_CXX "${VMQ_TRIPLE}-g++-posix")
if(NOT VMQ_CROSS_CXX)
  message(FATAL_ERROR "no ${VMQ_TRIPLE}-g++-posix on PATH: the ${VMQ_TARGET} toolchain needs "
    "Debian's MinGW-w64 compiler; install: ${VMQ_TARGET_PACKAGES}")
endif()
set(CMAKE_C_COMPILER "${VMQ_TRIPLE}-gcc-posix")
set(CMAKE_CXX_COMPILER "${VMQ_TRIPLE}-g++-posix")
set(CMAKE_RC_COMPILER "${VMQ_TRIPLE}-windres")

# The wrapper puts the compiler's runtime DLLs (libstdc++, libgcc,
# winpthread) on wine's search path; the tests need them, the library not.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/run-with-wine.sh;${VMQ_TRIPLE}")

set(CMAKE_FIND_ROOT_PATH "/usr/${VMQ_TRIPLE}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
