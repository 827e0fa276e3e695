#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Builds the whole suite for each target of cmake/toolchains/targets.txt,
# runs it there (natively through the target's loader, under qemu-user or
# under wine), and compares the results with this machine's build:
#
#   .ci/cross-matrix.sh              the targets of group "ci"
#   .ci/cross-matrix.sh --ports      the targets of group "ports"
#   .ci/cross-matrix.sh TARGET...    the targets named
#
# Per target: CTest's JUnit report gives the tests run, failed and skipped;
# vmq_results_digest, run on the target for 10^6 seeded random inputs and
# the reference table's inputs in every rounding mode, is compared with the
# host's by the host's vmq_results_digest (its exit status says whether the
# quotients agree and the results are the target's libm's); GoogleTest's XML
# report gives the largest error of each tail against the reference table.
# A target whose row says "none" is built and not run. The results go to
# build-cross/results.tsv, one row per target; the exit status is 1 if any
# target failed. GoogleTest for each target is built once from Debian's
# /usr/src/googletest into build-cross/deps/.
#
# Needs: cmake, make, g++, libgtest-dev, file, and the targets' packages
# (targets.txt; `.ci/run cross` installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
table=$root/cmake/toolchains/targets.txt
out=${VMQ_CROSS_DIR:-$root/build-cross}
# shellcheck source=.ci/jobs.sh
. "$root/.ci/jobs.sh"
jobs=$(ci_jobs)
# A test that hangs (a loader or emulator stuck) fails after this long,
# with its name, rather than holding the matrix up.
test_timeout=120

log() { printf '%s\n' "$*" >&2; }

# target_rows GROUP: the names of the table's rows of that group.
target_rows() { awk -v group="$1" '!/^#/ && NF && $3 == group { print $1 }' "$table"; }
# row_field TARGET COLUMN (1-based)
row_field() { awk -v t="$1" -v c="$2" '!/^#/ && $1 == t { print $c }' "$table"; }

case "${1:-}" in
  --ports) mapfile -t targets < <(target_rows ports) ;;
  --*) log "usage: $0 [--ports | TARGET...]"; exit 2 ;;
  '') mapfile -t targets < <(target_rows ci) ;;
  *) targets=("$@") ;;
esac
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The host build that every target is compared with.
host=$out/host
if ! { cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release -DVMQ_BUILD_EXAMPLES=OFF \
  && cmake --build "$host" --parallel "$jobs" --target vmq_results_digest; } > "$out/host.log" 2>&1; then
  cat "$out/host.log"
  exit 1
fi
digest_host=$host/tests/vmq_results_digest
oracle=$root/tests/oracle/exponential_oracle.txt
"$digest_host" random 1000000 > "$out/host.random"
"$digest_host" oracle "$oracle" > "$out/host.oracle"
"$digest_host" --dump oracle "$oracle" > "$out/host.oracle-dump"

build_gtest() { # TARGET TOOLCHAIN
  local prefix=$out/deps/$1
  [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$out/deps/$1-build" -DCMAKE_TOOLCHAIN_FILE="$2" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
    && cmake --build "$out/deps/$1-build" --parallel "$jobs" \
    && cmake --install "$out/deps/$1-build"
}

# xml_attribute FILE ELEMENT ATTRIBUTE: the attribute of the first such element.
# Attributes may be on lines of their own (CTest writes them so).
xml_attribute() {
  tr '\n\t' '  ' < "$1" | grep -o "<$2 [^>]*" | head -n 1 | grep -o " $3=\"[^\"]*\"" | cut -d'"' -f2
}

# max_ulp REPORT TEST: the max_ulp property GoogleTest recorded for TEST.
max_ulp() {
  awk -v test="name=\"$2\"" 'index($0, "<testcase ") && index($0, test) { inside = 1; next }
    inside && /<\/testcase>/ { exit }
    inside && /name="max_ulp"/ { sub(/.*value="/, ""); sub(/".*/, ""); print; exit }' "$1"
}

results=$out/results.tsv
printf 'target\tdebian\tsuite\tpassed\tfailed\tskipped\tquotients\tresults_vs_host\tmax_ulp_P\tmax_ulp_Q\tseconds\n' > "$results"
status=0
for target in "${targets[@]}"; do
  toolchain=$root/cmake/toolchains/$target.cmake
  build=$out/$target
  tlog=$out/$target.log
  if [ ! -f "$toolchain" ] || [ -z "$(row_field "$target" 1)" ]; then
    log "$target: no row in $table or no toolchain file $toolchain"
    status=1
    continue
  fi
  runs_with=$(row_field "$target" 6)
  debian=$(row_field "$target" 2)
  log "== $target"
  start=$SECONDS
  suite=failed passed=0 failed=0 skipped=0 quotients=- versus_host=- ulp_P=- ulp_Q=-
  record() {
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$target" "$debian" "$suite" "$passed" \
      "$failed" "$skipped" "$quotients" "$versus_host" "$ulp_P" "$ulp_Q" $((SECONDS - start)) >> "$results"
  }
  if [ "$runs_with" = refuses ]; then
    # The library itself must refuse this target at configure time, saying
    # why (the tests, which need GoogleTest, are left out of the question).
    rm -rf "$build"
    if CFLAGS=-Werror CXXFLAGS=-Werror cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF > "$tlog" 2>&1; then
      suite="configures, but must refuse to"
      status=1
    elif grep -q 'vmq: ' "$tlog"; then
      suite="refuses to configure, as it must"
    else
      tail -n 40 "$tlog"
      suite="configure failed, but not by the library's refusal (see $tlog)"
      status=1
    fi
    record
    continue
  fi
  if ! build_gtest "$target" "$toolchain" > "$out/deps-$target.log" 2>&1; then
    tail -n 30 "$out/deps-$target.log"
    suite="GoogleTest did not build (see $out/deps-$target.log)"
    record
    status=1
    continue
  fi
  rm -rf "$build"
  # -Werror through the environment, as a user's CFLAGS: CMake adds a
  # toolchain file's own CMAKE_<LANG>_FLAGS_INIT to it, where -DCMAKE_C_FLAGS
  # would replace them.
  if ! { CFLAGS=-Werror CXXFLAGS=-Werror cmake -S "$root" -B "$build" \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DGTest_DIR="$out/deps/$target/lib/cmake/GTest" \
      && cmake --build "$build" --parallel "$jobs"; } > "$tlog" 2>&1; then
    tail -n 40 "$tlog"
    suite="does not build (see $tlog)"
    record
    status=1
    continue
  fi
  if [ "$runs_with" = none ]; then
    suite="built; nothing runs it here"
    record
    continue
  fi

  # The digest first: on Windows its first run also creates the wine prefix,
  # which would otherwise count against a test's time.
  run=("$build/run-on-target")
  # Programs are in tests/, or in bin/ beside the DLL on Windows.
  program() {
    find "$build/tests" "$build/bin" -maxdepth 1 \( -name "$1" -o -name "$1.exe" \) 2> /dev/null \
      | head -n 1 || true
  }
  digest=$(program vmq_results_digest)
  compared=yes
  for set in random oracle; do
    input=(random 1000000)
    [ $set = oracle ] && input=(oracle "$oracle")
    # Into a file, not a pipe: Node's WASI loses output that a full pipe
    # does not take at once. Windows programs end their lines with \r\n.
    if ! timeout 600 "${run[@]}" "$digest" "${input[@]}" > "$scratch/out" 2> "$scratch/stderr"; then
      log "$target: the digest of the $set inputs failed: $(head -c 2000 "$scratch/stderr")"
      compared=no
    fi
    tr -d '\r' < "$scratch/out" > "$out/$target.$set"
    "$digest_host" compare "$out/host.$set" "$out/$target.$set" > "$out/$target.$set-compare" || compared=no
  done
  timeout 600 "${run[@]}" "$digest" --dump oracle "$oracle" > "$scratch/out" 2> /dev/null || compared=no
  tr -d '\r' < "$scratch/out" > "$out/$target.oracle-dump"
  "$digest_host" compare "$out/host.oracle-dump" "$out/$target.oracle-dump" > "$out/$target.dump-compare" || compared=no
  quotients=$([ $compared = yes ] && echo "as expected" || echo DIFFER)
  versus_host="$(tail -n 1 "$out/$target.oracle-compare"); on the reference inputs $(cat "$out/$target.dump-compare")"
  [ $compared = yes ] || status=1

  junit=$build/ctest-junit.xml
  if ctest --test-dir "$build" --parallel "$jobs" --output-on-failure --timeout "$test_timeout" \
      --output-junit "$junit" > "$build/ctest.log" 2>&1; then
    suite=passes
  else
    grep -E '\*\*\*|Failed|Timeout' "$build/ctest.log" | head -n 20 >&2 || true
    status=1
  fi
  if [ -f "$junit" ]; then
    tests=$(xml_attribute "$junit" testsuite tests)
    failed=$(xml_attribute "$junit" testsuite failures)
    skipped=$(xml_attribute "$junit" testsuite skipped)
    passed=$((tests - failed - skipped))
  fi
  unit_tests=$(program vmq_unit_tests)
  # A relative report path: a Windows program under wine reads /tmp/... as
  # a path on its current drive.
  rm -f "$scratch/accuracy.xml"
  if (cd "$scratch" && "${run[@]}" "$unit_tests" --gtest_filter='OracleTest.*Ulp' \
      --gtest_output=xml:accuracy.xml > /dev/null 2>&1) && [ -f "$scratch/accuracy.xml" ]; then
    ulp_P=$(max_ulp "$scratch/accuracy.xml" LowerTailWithinOneUlp)
    ulp_Q=$(max_ulp "$scratch/accuracy.xml" UpperTailWithinOneUlp)
  fi
  record
done

printf '\n==== cross-architecture and Windows matrix (%s)\n' "$results"
awk -F'\t' 'NR > 1 {
  printf "%s: %s: %d passed, %d failed, %d skipped; %s s\n", $1, $3, $4, $5, $6, $11
  if ($7 != "-") printf "  max error against the reference table: P %s ULP, Q %s ULP; %s\n", $9, $10, $8
}' "$results"
exit $status
