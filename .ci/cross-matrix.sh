#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Builds the whole suite for each target with the toolchain files in
# cmake/toolchains/, runs it there (natively, under qemu-user or under
# wine), and compares the results with this machine's build:
#
#   .ci/cross-matrix.sh [TARGET...]     (default: all of them)
#
# Per target it prints one line "TARGET: N passed, M failed", then how the
# results compare with the host's on 10^6 seeded random inputs and on the
# reference table's inputs, in all four rounding modes, and the largest
# error of each tail against the reference table. GoogleTest for each target
# is built once from Debian's /usr/src/googletest into build-cross/deps/.
#
# Needs: cmake, make, g++, libgtest-dev (for /usr/src/googletest), the
# cross compilers (g++-i686-linux-gnu g++-aarch64-linux-gnu
# g++-arm-linux-gnueabihf g++-powerpc64le-linux-gnu g++-riscv64-linux-gnu
# g++-s390x-linux-gnu g++-mingw-w64-x86-64-posix), qemu-user-static, wine
# and wine64, pkgconf, file, binutils-mingw-w64-x86-64, and llvm, lld and
# clang for the MSVC import library and its consumer.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
out=${VMQ_CROSS_DIR:-$root/build-cross}
jobs=$(nproc)
# The default run; any other target with a toolchain file runs when named
# (armel, mips64el and mipsel, which CI leaves out to stay within its time).
all_targets=(i386 arm64 armhf ppc64el riscv64 s390x windows-x86_64)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
mkdir -p "$out"

log() { printf '%s\n' "$*" >&2; }

# The host build that every target is compared with.
host=$out/host
if ! { cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release -DVMQ_BUILD_EXAMPLES=OFF \
  && cmake --build "$host" --parallel "$jobs" --target vmq_results_digest; } > "$out/host.log" 2>&1; then
  cat "$out/host.log"
  exit 1
fi
oracle=$root/tests/oracle/exponential_oracle.txt
"$host/tests/vmq_results_digest" random 1000000 > "$out/host.random"
"$host/tests/vmq_results_digest" oracle "$oracle" > "$out/host.oracle"
"$host/tests/vmq_results_digest" --dump oracle "$oracle" > "$out/host.oracle-dump"

build_gtest() {
  local target=$1 toolchain=$2 prefix=$out/deps/$1
  [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$out/deps/$target-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
    && cmake --build "$out/deps/$target-build" --parallel "$jobs" \
    && cmake --install "$out/deps/$target-build"
}


status=0
summary=()
for target in "${targets[@]}"; do
  toolchain=$root/cmake/toolchains/$target.cmake
  build=$out/$target
  tlog=$out/$target.log
  [ -f "$toolchain" ] || { log "$target: no toolchain file $toolchain"; status=1; continue; }
  log "== $target"
  start=$SECONDS
  if ! build_gtest "$target" "$toolchain" > "$out/deps-$target.log" 2>&1; then
    tail -n 30 "$out/deps-$target.log"
    summary+=("$target: GoogleTest did not build (see $out/deps-$target.log)")
    status=1
    continue
  fi
  rm -rf "$build"
  if ! { cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DGTest_DIR="$out/deps/$target/lib/cmake/GTest" \
      -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror \
      && cmake --build "$build" --parallel "$jobs"; } > "$tlog" 2>&1; then
    tail -n 40 "$tlog"
    summary+=("$target: build failed (see $tlog)")
    status=1
    continue
  fi
  ctest --test-dir "$build" --parallel "$jobs" --output-on-failure --timeout 600 > "$build/ctest.log" 2>&1
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$build/ctest.log" || true)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")
  if [ -z "$line" ]; then
    tail -n 40 "$build/ctest.log"
    total=0 failed=1
  elif [ "$failed" -ne 0 ]; then
    grep -E '\*\*\*|Failed' "$build/ctest.log" | head -n 20
    status=1
  fi
  passed=$((total - failed))

  # Compare with the host: the quotients must be the same bits (IEEE
  # division); the results may differ only where the target's libm does.
  emulator=("$build/run-on-target")
  digest=$(find "$build" -name 'vmq_results_digest' -o -name 'vmq_results_digest.exe' | head -n 1)
  compare="not compared"
  if [ -n "$digest" ]; then
    "${emulator[@]}" "$digest" random 1000000 > "$out/$target.random" 2> /dev/null
    rc_random=$?
    "${emulator[@]}" "$digest" oracle "$oracle" > "$out/$target.oracle" 2> /dev/null
    rc_oracle=$?
    "${emulator[@]}" "$digest" --dump oracle "$oracle" 2> /dev/null | tr -d '\r' > "$out/$target.oracle-dump"
    tr -d '\r' < "$out/$target.random" > "$out/$target.random.txt"
    tr -d '\r' < "$out/$target.oracle" > "$out/$target.oracle.txt"
    # Quotients are compared in the modes whose division rounds as that
    # mode says (the last field): a software division (armel) rounds to
    # nearest in every mode, and there only round-to-nearest compares.
    quotients_same=yes
    for set in random oracle; do
      cmp -s <(awk '$NF == $1 {print $1, $2, $5}' "$out/$target.$set.txt") \
        <(awk 'NR == FNR { if ($NF == $1) want[$1] = 1; next } want[$1] {print $1, $2, $5}' \
          "$out/$target.$set.txt" "$out/host.$set") || quotients_same=no
    done
    following=$(awk '$NF == $1 {print $1}' "$out/$target.oracle.txt" | tr '\n' ' ')
    results_random=identical
    cmp -s "$out/host.random" "$out/$target.random.txt" || results_random=different
    differing=$(paste -d' ' "$out/host.oracle-dump" "$out/$target.oracle-dump" \
      | awk '{ if ($5 != $11) p++; if ($6 != $12) q++
               if ($1 == "to-nearest") { n++; if ($5 != $11) pn++; if ($6 != $12) qn++ } }
             END { printf "%d P and %d Q of %d (in round-to-nearest: %d P and %d Q of %d)",
                   p, q, NR, pn, qn, n }')
    if [ "$quotients_same" != yes ] || [ $rc_random -ne 0 ] || [ $rc_oracle -ne 0 ]; then
      status=1
    fi
    compare="quotients identical to x86-64 in the modes its division follows (${following% }): $quotients_same; results equal this target's libm at t: $([ $rc_random -eq 0 ] && [ $rc_oracle -eq 0 ] && echo yes || echo NO); results identical to x86-64 on 10^6 random inputs: $results_random; on the reference inputs $differing results differ (all modes)"
  fi
  tests_bin=$(find "$build/tests" "$build/bin" -maxdepth 1 -name 'vmq_unit_tests' -o -maxdepth 1 -name 'vmq_unit_tests.exe' 2> /dev/null | head -n 1)
  ulps="not measured"
  if [ -n "$tests_bin" ]; then
    ulps=$("${emulator[@]}" "$tests_bin" --gtest_filter='OracleTest.*Ulp' 2> /dev/null | tr -d '\r' \
      | awk '/ max [0-9]+ ulp/ { if ($4 > m[$1]) m[$1] = $4 } END { printf "P %d ULP, Q %d ULP", m["P"], m["Q"] }')
  fi
  summary+=("$target: $passed passed, $failed failed")
  summary+=("  $target: $compare; max error against the reference table: $ulps; $((SECONDS - start)) s")
done

printf '\n==== cross-architecture and Windows matrix\n'
printf '%s\n' "${summary[@]}"
exit $status
