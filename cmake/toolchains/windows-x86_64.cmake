# SPDX-License-Identifier: MIT
#
# 64-bit Windows with Debian's MinGW-w64 compilers, posix thread model
# (GoogleTest needs std::thread), run under wine.
#
# Packages: g++-mingw-w64-x86-64-posix, wine, wine64.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VMQ_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER "${VMQ_TRIPLE}-gcc-posix")
set(CMAKE_CXX_COMPILER "${VMQ_TRIPLE}-g++-posix")
set(CMAKE_RC_COMPILER "${VMQ_TRIPLE}-windres")

# The wrapper puts the compiler's runtime DLLs (libstdc++, libgcc,
# winpthread) on wine's search path; the tests need them, the library not.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/run-with-wine.sh")

set(CMAKE_FIND_ROOT_PATH "/usr/${VMQ_TRIPLE}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
