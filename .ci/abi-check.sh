#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# ABI guard: builds the shared library with debug information (abidw reads
# the types from it), describes its ABI with abidw and compares that with
# the committed baseline tests/abi/libvmq1.abi.xml. Any difference abidiff
# reports fails, even one it calls compatible: a change to the ABI is a
# decision, recorded by regenerating the baseline with --update.
#
#   .ci/abi-check.sh [--update]
#
# Needs: cmake, make, g++, abigail-tools.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/jobs.sh
. .ci/jobs.sh
baseline=tests/abi/libvmq1.abi.xml
build="build-abi"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=ON \
  -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF > /dev/null
cmake --build "$build" --parallel "$(ci_jobs)" > /dev/null
library=$build/cdf/libvmq.so.1
# No paths: the baseline must not depend on where the tree was built.
abidw --no-corpus-path --no-comp-dir-path --short-locs --drop-undefined-syms \
  --headers-dir cdf "$library" > "$build/libvmq.so.1.abi"

if [ "${1:-}" = --update ]; then
  cp "$build/libvmq.so.1.abi" "$baseline"
  echo "abi: baseline $baseline updated"
  exit 0
fi
status=0
abidiff --headers-dir2 cdf "$baseline" "$build/libvmq.so.1.abi" || status=$?
if [ "$status" -ne 0 ]; then
  echo "abi: libvmq.so.1 differs from $baseline (abidiff exit $status)." >&2
  echo "abi: a new function needs a new version node and a minor version; a change to" >&2
  echo "abi: an existing one needs a new SONAME. Then run .ci/abi-check.sh --update." >&2
  exit 1
fi
echo "abi: libvmq.so.1 matches $baseline"
