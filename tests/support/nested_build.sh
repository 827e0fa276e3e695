# SPDX-License-Identifier: MIT
# shellcheck shell=bash
#
# Sourced by the test scripts that configure a second CMake project (the
# installed package, its consumers): everything that made the outer build
# what it is reaches the inner one, so that a cross build tests cross
# consumers and a -m32 build tests 32-bit ones.
#
# From the environment (the tests set them from the outer build):
#   CMAKE CC CXX              the tools
#   VMQ_TOOLCHAIN_FILE        CMAKE_TOOLCHAIN_FILE, or empty
#   VMQ_EMULATOR              CMAKE_CROSSCOMPILING_EMULATOR, ;-separated, or empty
#   VMQ_C_FLAGS VMQ_CXX_FLAGS the outer CMAKE_C_FLAGS and CMAKE_CXX_FLAGS
#   VMQ_GTEST_DIR             GTest_DIR, or empty
#   VMQ_NO_UNDEFINED          the outer VMQ_NO_UNDEFINED (OFF in sanitizer builds)
#
# Gives nested_args (an array of -D options) and run_target PROGRAM ARGS...

: "${CMAKE:=cmake}" "${CC:=cc}" "${CXX:=c++}"
nested_args=(--no-warn-unused-cli -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_C_FLAGS=${VMQ_C_FLAGS:-}" "-DCMAKE_CXX_FLAGS=${VMQ_CXX_FLAGS:-}"
  "-DVMQ_NO_UNDEFINED=${VMQ_NO_UNDEFINED:-ON}")
if [ -n "${VMQ_TOOLCHAIN_FILE:-}" ]; then
  nested_args+=(-DCMAKE_TOOLCHAIN_FILE="$VMQ_TOOLCHAIN_FILE")
fi
if [ -n "${VMQ_GTEST_DIR:-}" ]; then
  nested_args+=(-DGTest_DIR="$VMQ_GTEST_DIR")
fi
emulator=()
if [ -n "${VMQ_EMULATOR:-}" ]; then
  IFS=';' read -r -a emulator <<<"$VMQ_EMULATOR"
fi

# Runs a program built for the target, through the emulator if there is one.
run_target() {
  "${emulator[@]}" "$@"
}

# How a consumer finds the vmq installed under PREFIX: through
# CMAKE_PREFIX_PATH, as the README says; a cross toolchain searches only its
# own root for packages, so there the package directory is named outright.
find_vmq_args() {
  local prefix=$1
  if [ -n "${VMQ_TOOLCHAIN_FILE:-}" ]; then
    printf '%s\n' "-Dvmq_DIR=$(dirname "$(find "$prefix" -name vmqConfig.cmake -print -quit)")"
  else
    printf '%s\n' "-DCMAKE_PREFIX_PATH=$prefix"
  fi
}
