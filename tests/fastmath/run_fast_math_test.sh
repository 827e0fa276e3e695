#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Builds and installs vmq with -ffast-math in CFLAGS, CXXFLAGS and LDFLAGS,
# as a caller's environment might, then checks with an ordinary consumer
# that loading the library leaves the floating-point environment alone
# (no fast-math start-up code was linked in) and that the exact-value table
# still holds bit for bit.
#
#   run_fast_math_test.sh SOURCE_DIR WORK_DIR
#
# Tools and the outer build's settings as tests/support/nested_build.sh says.
set -euo pipefail

src=$1 work=$2
# shellcheck source-path=SCRIPTDIR source=../support/nested_build.sh
. "$src/tests/support/nested_build.sh"
rm -rf "$work"
mkdir -p "$work"
step() { printf '\n== %s\n' "$*"; }

step "build and install vmq with -ffast-math everywhere"
fast_args=("${nested_args[@]}" "-DCMAKE_C_FLAGS=${VMQ_C_FLAGS:-} -ffast-math"
  "-DCMAKE_CXX_FLAGS=${VMQ_CXX_FLAGS:-} -ffast-math")
LDFLAGS="${LDFLAGS:-} -ffast-math" "$CMAKE" -S "$src" -B "$work/vmq-build" "${fast_args[@]}" \
  -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF -DCMAKE_INSTALL_PREFIX="$work/prefix"
grep -q -- '-ffast-math' "$work/vmq-build/CMakeCache.txt" || { echo "flags did not arrive" >&2; exit 1; }
"$CMAKE" --build "$work/vmq-build" --parallel --verbose > "$work/build.log" \
  || { cat "$work/build.log"; exit 1; }
grep -- '-ffast-math' "$work/build.log" | grep -q -- '-shared' \
  || { echo "the link line did not carry -ffast-math" >&2; exit 1; }
"$CMAKE" --install "$work/vmq-build" > /dev/null

step "consumer with ordinary flags"
"$CMAKE" -S "$src/tests/fastmath" -B "$work/consumer" "${nested_args[@]}" \
  "$(find_vmq_args "$work/prefix")" -DVMQ_SOURCE_DIR="$src" > /dev/null
"$CMAKE" --build "$work/consumer" --parallel > /dev/null

library=$(find "$work/prefix" -name 'libvmq.so.[0-9]' -print -quit)
step "loading $library"
run_target "$work/consumer/fp_environment_check" "$library"

step "exact-value table against the fast-math build"
run_target "$work/consumer/exact_values" --gtest_brief=1
echo "fast-math test: passed"
