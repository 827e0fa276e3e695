# SPDX-License-Identifier: MIT
#
# WebAssembly (wasm32-wasi) with clang and Debian's wasi-libc and libc++,
# run under Node.js's WASI. WebAssembly has round-to-nearest only and no
# floating-point exception flags, no threads, no shared libraries and (in
# Debian's libc++ for it) no C++ exceptions; the suite skips what cannot
# run there, saying why.

set(VMQ_TARGET wasm32-wasi)
include("${CMAKE_CURRENT_LIST_DIR}/target-row.cmake")

set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR "${VMQ_TARGET_PROCESSOR}")
set(VMQ_TRIPLE "${VMQ_TARGET_TRIPLE}")

# GNU ar cannot index WebAssembly objects (wasm-ld then stops at "archive
# has no index"): the archives are made by LLVM's.
find_program(VMQ_WASM_LD wasm-ld)
find_program(VMQ_WASM_AR llvm-ar)
find_program(VMQ_WASM_RANLIB llvm-ranlib)
if(NOT EXISTS /usr/include/wasm32-wasi/stdio.h OR NOT VMQ_WASM_LD OR NOT VMQ_WASM_AR
   OR NOT VMQ_WASM_RANLIB)
  message(FATAL_ERROR "the wasm32-wasi toolchain needs clang, wasm-ld, llvm-ar, llvm-ranlib and "
    "Debian's wasi-libc; install: ${VMQ_TARGET_PACKAGES}")
endif()
set(CMAKE_AR "${VMQ_WASM_AR}" CACHE FILEPATH "LLVM's archiver, which indexes WebAssembly objects")
set(CMAKE_RANLIB "${VMQ_WASM_RANLIB}" CACHE FILEPATH "LLVM's ranlib")
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET "${VMQ_TRIPLE}")
set(CMAKE_CXX_COMPILER_TARGET "${VMQ_TRIPLE}")
# GoogleTest's output capture needs dup() and mkstemp(), which WASI lacks.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -DGTEST_HAS_STREAM_REDIRECTION=0")
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
set(BUILD_SHARED_LIBS OFF CACHE BOOL "WASI has no shared libraries")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# For GoogleTest, built with this toolchain: its pthread.h is a stub.
set(gtest_disable_pthreads ON CACHE BOOL "WASI has no threads")

set(CMAKE_CROSSCOMPILING_EMULATOR "node;--no-warnings;${CMAKE_CURRENT_LIST_DIR}/run-with-node-wasi.mjs")

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi /usr/include/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
