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
# A target built with a clang of cmake/toolchains/compilers.txt instead of
# its GCC is the row TARGET-COMPILER (arm64-clang-14; those of
# cmake/toolchains/cross-compilers.txt run by default where their group is
# "ci", "proof" or "refuses", any other when named): the same build, run
# and comparison, with CC and CXX set to that compiler's row of
# cmake/toolchains/compilers.txt, and the proof its target's row asks for
# (a row of the group "refuses": its configure must stop, naming the
# compiler).
#
# Per target: CTest's JUnit report gives the tests run, failed and skipped,
# and must list the host's tests, no more and no fewer, each skip with its
# reason (tests/cross/suite_report.cmake);
# vmq_results_digest, run on the target for 10^6 seeded random inputs and
# the reference table's inputs in every rounding mode, is compared with the
# host's by the host's vmq_results_digest (its exit status says whether the
# quotients agree and the results are the target's libm's); GoogleTest's XML
# report gives the largest error of each tail against the reference table.
# A target whose proof column says "proven" has its libvmq.so.1 (a
# MinGW-w64 target's libvmq-1.dll) proven by proof/prove.py (the code's
# properties; the IEEE facts are the host's proof stage's), its model run
# under qemu-user (wine) beside it.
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
cross_compilers=$root/cmake/toolchains/cross-compilers.txt
compilers=$root/cmake/toolchains/compilers.txt
out=${VMQ_CROSS_DIR:-$root/build-cross}
# shellcheck source=.ci/jobs.sh
. "$root/.ci/jobs.sh"
jobs=$(ci_jobs)
# A test that hangs (a loader or emulator stuck) fails after this long,
# with its name, rather than holding the matrix up.
test_timeout=120

log() { printf '%s\n' "$*" >&2; }
# The caller's CFLAGS and CXXFLAGS with -Werror after them: a target's
# build is the caller's, held to no warnings.
werror_cflags="${CFLAGS:+$CFLAGS }-Werror"
werror_cxxflags="${CXXFLAGS:+$CXXFLAGS }-Werror"

# target_rows GROUP: the names of the table's rows of that group, then
# those of cross-compilers.txt (TARGET-COMPILER); the group ci takes
# cross-compilers.txt's groups proof and refuses too.
target_rows() {
  awk -v group="$1" '!/^#/ && NF && $3 == group { print $1 }' "$table"
  awk -v group="$1" '!/^#/ && NF && ($3 == group ||
    (group == "ci" && ($3 == "proof" || $3 == "refuses"))) { print $1 "-" $2 }' "$cross_compilers"
}
# cross_group ROW GROUP: whether ROW is of cross-compilers.txt's GROUP:
# proof (its library is built and proven, with no suite) or refuses.
cross_group() {
  awk -v r="$1" -v group="$2" '!/^#/ && NF && $1 "-" $2 == r && $3 == group { found = 1 }
    END { exit !found }' "$cross_compilers"
}
# compiler_of ROW: the compiler of a row TARGET-COMPILER, a target of
# targets.txt and a clang of compilers.txt (those CI runs are the rows of
# cross-compilers.txt; any other pair runs when named), empty for a
# target's own row; target_of ROW: its target.
compiler_of() {
  awk -v r="$1" 'FNR == NR { if (!/^#/ && NF) target[$1] = 1; next }
    !/^#/ && NF && $1 ~ /^clang/ { n = length(r) - length($1) - 1
      if (n > 0 && substr(r, n + 1) == "-" $1 && (substr(r, 1, n) in target)) print $1 }' \
    "$table" "$compilers"
}
target_of() {
  local compiler
  compiler=$(compiler_of "$1")
  echo "${1%-"$compiler"}"
}
# row_field ROW COLUMN (1-based): the column of the row's target
row_field() { awk -v t="$(target_of "$1")" -v c="$2" '!/^#/ && $1 == t { print $c }' "$table"; }

case "${1:-}" in
  --ports) mapfile -t targets < <(target_rows ports) ;;
  --*) log "usage: $0 [--ports | TARGET...]"; exit 2 ;;
  '') mapfile -t targets < <(target_rows ci) ;;
  *) targets=("$@") ;;
esac
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The host build that every target is compared with: its digests, and its
# list of tests (the unit tests' names are listed once their program is
# built), which every target must run too.
host=$out/host
if ! { cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release -DVMQ_BUILD_TESTS=ON -DVMQ_BUILD_EXAMPLES=ON \
  && cmake --build "$host" --parallel "$jobs" --target vmq_results_digest vmq_unit_tests \
  && ctest --test-dir "$host" -N | sed -n 's/^ *Test *#[0-9]*: //p' > "$out/host.tests" \
  && [ -s "$out/host.tests" ]; } > "$out/host.log" 2>&1; then
  cat "$out/host.log"
  exit 1
fi
digest_host=$host/tests/vmq_results_digest
oracle=$root/tests/oracle/exponential_oracle.txt
# The digest exits non-zero where a result is not libm's at the quotient:
# then the host's own library is wrong, and nothing can be compared with it.
for set in random oracle oracle-dump; do
  case $set in
    random) digest_args=(random 1000000) ;;
    oracle) digest_args=(oracle "$oracle") ;;
    oracle-dump) digest_args=(--dump oracle "$oracle") ;;
  esac
  if ! "$digest_host" "${digest_args[@]}" > "$out/host.$set"; then
    echo "cross-matrix: the host's own results fail the digest (${digest_args[*]}): a result is" \
      "not what libm gives at the quotient rounded in that mode; see $out/host.$set" >&2
    exit 1
  fi
done

# GoogleTest is built unoptimised: it is the harness, not what is measured,
# and at -O2 its one large source takes longer to compile for a target
# than the time the optimiser saves in that target's whole suite.
build_gtest() { # TARGET TOOLCHAIN
  local prefix=$out/deps/$1
  [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$out/deps/$1-build" -DCMAKE_TOOLCHAIN_FILE="$2" \
    -DCMAKE_BUILD_TYPE= -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
    && cmake --build "$out/deps/$1-build" --parallel "$jobs" \
    && cmake --install "$out/deps/$1-build"
}

# max_ulp REPORT TEST: the max_ulp property GoogleTest recorded for TEST.
max_ulp() {
  awk -v test="name=\"$2\"" 'index($0, "<testcase ") && index($0, test) { inside = 1; next }
    inside && /<\/testcase>/ { exit }
    inside && /name="max_ulp"/ { sub(/.*value="/, ""); sub(/".*/, ""); print; exit }' "$1"
}

# One row of the matrix: TARGET's build, run and proof, its row written to
# $out/TARGET.row; returns 1 if the row fails.
matrix_row() {
  local target=$1 status=0
  scratch=$scratch/$target
  mkdir -p "$scratch"
  toolchain=$root/cmake/toolchains/$(target_of "$target").cmake
  build=$out/$target
  tlog=$out/$target.log
  if [ ! -f "$toolchain" ] || [ -z "$(row_field "$target" 1)" ]; then
    log "$target: no row in $table or no toolchain file $toolchain"
    return 1
  fi
  runs_with=$(row_field "$target" 6)
  debian=$(row_field "$target" 2)
  start=$SECONDS
  suite=failed tests=0 passed=0 failed=0 skipped=0 quotients=- versus_host=- ulp_P=- ulp_Q=-
  proof_wanted=$(row_field "$target" 11)
  proof="not read: no lifter reads this target's code (docs/development.md)"
  [ "$proof_wanted" = proven ] && proof="not read: the library did not build"
  # Another compiler than the target's GCC: the toolchain file takes CC and
  # CXX (GoogleTest's build too).
  compiler=$(compiler_of "$target")
  if [ -n "$compiler" ]; then
    read -r cc cxx < <(awk -v c="$compiler" '!/^#/ && $1 == c { print $3, $4 }' "$compilers")
    if [ -z "${cxx:-}" ]; then
      log "$target: $compiler is no row of $compilers"
      return 1
    fi
    # The target's proof column holds for it too: the lifters read the
    # code clang emits for the targets they read (its PLT calls, its
    # branch protection).
    export CC=$cc CXX=$cxx
  fi
  record() {
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$target" "$debian" "$suite" \
      "$tests" "$passed" "$failed" "$skipped" "$quotients" "$versus_host" "$ulp_P" "$ulp_Q" \
      "$proof" $((SECONDS - start)) > "$out/$target.row"
  }
  if [ "$runs_with" = refuses ] && [ -z "$compiler" ]; then
    # The library itself must refuse this target at configure time, saying
    # why (the tests, which need GoogleTest, are left out of the question),
    # and so must its source, compiled alone as a build outside CMake would.
    rm -rf "$build"
    triple=$(row_field "$target" 4)
    if CFLAGS="$werror_cflags" CXXFLAGS="$werror_cxxflags" cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF > "$tlog" 2>&1; then
      suite="configures, but must refuse to"
      status=1
    elif ! grep -q 'vmq: ' "$tlog"; then
      tail -n 40 "$tlog"
      suite="configure failed, but not by the library's refusal (see $tlog)"
      status=1
    elif "$triple-g++" -std=c++17 -fsyntax-only -I "$root/cdf" "$root/cdf/exponential.cpp" \
        >> "$tlog" 2>&1 || ! grep -q 'error: #error "vmq needs' "$tlog"; then
      suite="its compiler takes cdf/exponential.cpp alone, which must stop at its #error"
      status=1
    else
      suite="refuses to configure, as it must, and its source alone stops at its #error"
    fi
    record
    return $status
  fi
  if cross_group "$target" refuses; then
    # The build must stop at configure time, naming the compiler and the
    # option it will not honour there.
    proof="none: nothing is built"
    rm -rf "$build"
    if CFLAGS="$werror_cflags" CXXFLAGS="$werror_cxxflags" cmake -S "$root" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF \
        > "$tlog" 2>&1; then
      suite="configures with $compiler, but must refuse to"
      status=1
    elif ! tr -s ' \n' ' ' < "$tlog" | grep -q "vmq: \([^ ]*/\)\?$cxx ([^)]*) refuses "; then
      tail -n 40 "$tlog"
      suite="configure failed, but not by the library's refusal of $compiler (see $tlog)"
      status=1
    else
      suite="refuses to configure with $compiler, as it must, naming the option it refuses"
    fi
    record
    return $status
  fi
  library_only=no
  cross_group "$target" proof && library_only=yes
  if [ $library_only = no ] && ! build_gtest "$target" "$toolchain" > "$out/deps-$target.log" 2>&1; then
    tail -n 30 "$out/deps-$target.log"
    # A toolchain file that refuses (a missing compiler, loader or
    # emulator) says why in its first lines; the summary gives its words.
    refusal=$(sed -n '/^CMake Error at .*toolchains\/[a-z0-9_-]*\.cmake/,/^Call Stack/{/^  /p}' \
      "$out/deps-$target.log" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
    if [ -n "$refusal" ]; then
      suite="its toolchain refuses: $refusal"
    else
      suite="GoogleTest did not build (see $out/deps-$target.log)"
    fi
    record
    return 1
  fi
  rm -rf "$build"
  # -Werror through the environment, after the caller's own CFLAGS and
  # CXXFLAGS: CMake adds a toolchain file's own CMAKE_<LANG>_FLAGS_INIT to
  # them, where -DCMAKE_C_FLAGS would replace them.
  # A row of the group proof: the library alone (no GoogleTest, no suite).
  options=(-DGTest_DIR="$out/deps/$target/lib/cmake/GTest")
  [ $library_only = no ] || options=(-DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF)
  if ! { CFLAGS="$werror_cflags" CXXFLAGS="$werror_cxxflags" cmake -S "$root" -B "$build" \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${options[@]}" \
      && cmake --build "$build" --parallel "$jobs"; } > "$tlog" 2>&1; then
    tail -n 40 "$tlog"
    suite="does not build (see $tlog)"
    record
    return 1
  fi
  # The proof reads the libvmq.so.1 just built, as the target's loader
  # maps it, and runs its model on the target (qemu-user) beside it.
  if [ "$proof_wanted" = proven ]; then
    proof_start=$SECONDS
    if python3 "$root/proof/prove.py" --code-only --jobs "$jobs" "$build" \
        > "$out/$target.proof" 2>&1; then
      proof="proven: $(sed -n 's/^\([0-9]* of [0-9]* properties proven in each of the four rounding modes\).*/\1/p' \
        "$out/$target.proof" | tail -n 1) ($((SECONDS - proof_start)) s)"
    else
      why=$(grep -m 1 -E 'REFUTED|cannot be lifted|STRUCTURE|not the library|contradict|not installed|Error' \
        "$out/$target.proof" || true)
      proof="NOT PROVEN: ${why:-see $out/$target.proof} (all of it: $out/$target.proof)"
      sed -n '1,40p' "$out/$target.proof" >&2
      status=1
    fi
  fi
  if [ $library_only = yes ]; then
    suite="library only (group proof): built and proven, no suite"
    record
    return $status
  fi
  if [ "$runs_with" = none ]; then
    suite="built; nothing runs it here"
    record
    return $status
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
  quotients=""
  for set in random oracle; do
    input=(random 1000000)
    [ $set = oracle ] && input=(oracle "$oracle")
    # Into a file, not a pipe: Node's WASI loses output that a full pipe
    # does not take at once. Windows programs end their lines with \r\n.
    digest_status=0
    timeout 600 "${run[@]}" "$digest" "${input[@]}" > "$scratch/out" 2> "$scratch/stderr" \
      || digest_status=$?
    if [ "$digest_status" -ne 0 ]; then
      # The program says why on standard error; with no digest on standard
      # output it did not run (124: timeout's hang).
      why=$(tr -d '\r' < "$scratch/stderr" | head -c 2000)
      log "$target: the digest of the $set inputs failed (exit $digest_status): ${why:-it said nothing}"
      compared=no
      if ! grep -q '^mode=' "$scratch/out"; then
        quotients="not compared: the digest of the $set inputs did not run"
      fi
    fi
    tr -d '\r' < "$scratch/out" > "$out/$target.$set"
    if ! "$digest_host" compare "$out/host.$set" "$out/$target.$set" > "$out/$target.$set-compare"; then
      compared=no
      grep -v '^results' "$out/$target.$set-compare" | sed "s/^/$target: $set inputs: /" >&2 || true
    fi
  done
  timeout 600 "${run[@]}" "$digest" --dump oracle "$oracle" > "$scratch/out" 2> /dev/null || compared=no
  tr -d '\r' < "$scratch/out" > "$out/$target.oracle-dump"
  "$digest_host" compare "$out/host.oracle-dump" "$out/$target.oracle-dump" > "$out/$target.dump-compare" || compared=no
  # The compare tool's own words on the quotients (as expected, DIFFER in
  # which modes, or not compared where the division is declared software).
  [ -n "$quotients" ] || quotients=$(sed -n 's/^quotients //p' "$out/$target.random-compare")
  [ -n "$quotients" ] || quotients="not compared (see $out/$target.random-compare)"
  # What the results are beside the host's: the compare tool's words, not
  # its verdict, which is its exit status (quotients, above).
  versus_host="$(grep -h '^results' "$out/$target.oracle-compare"); on the reference inputs $(cat "$out/$target.dump-compare")"
  [ $compared = yes ] || status=1

  junit=$build/ctest-junit.xml
  rm -f "$junit"
  ctest_status=0
  ctest --test-dir "$build" --parallel "$jobs" --output-on-failure --timeout "$test_timeout" \
    --output-junit "$junit" > "$build/ctest.log" 2>&1 || ctest_status=$?
  # The counts come from the report, checked against the host's list: the
  # same tests, each skip with its reason (build-cross/TARGET.suite).
  if [ ! -s "$junit" ]; then
    suite="ran no test: ctest wrote no report (see $build/ctest.log)"
    tail -n 20 "$build/ctest.log" >&2
    status=1
  elif ! cmake -DJUNIT="$junit" -DHOST_TESTS="$out/host.tests" -DOUT="$out/$target.suite" \
      -P "$root/tests/cross/suite_report.cmake" > "$scratch/report" 2>&1; then
    cat "$scratch/report" >&2
    suite="ran other tests than the host's (see $out/$target.suite)"
    status=1
  elif [ "$ctest_status" -ne 0 ]; then
    # Each failed test with the first lines of its own message, from the
    # report (suite_report.cmake cut them; the whole output is in ctest.log).
    log "$target: failed tests, as their output says (cut from $junit; all of it: $build/ctest.log):"
    grep -E '^(failed |  \| )' "$out/$target.suite" | head -n 60 >&2 || true
    failed_count=$(grep -c '^failed ' "$out/$target.suite" || true)
    shown=$(grep -E '^(failed |  \| )' "$out/$target.suite" | head -n 60 | grep -c '^failed ' || true)
    [ "$failed_count" -le "$shown" ] \
      || log "$target: and $((failed_count - shown)) more failed tests (all in $out/$target.suite)"
    grep -E 'Timeout' "$build/ctest.log" | head -n 5 >&2 || true
    suite="fails (see above, and $build/ctest.log)"
    status=1
  else
    suite=passes
  fi
  if [ -s "$out/$target.suite" ]; then
    read -r tests passed failed skipped < "$out/$target.suite"
  fi
  unit_tests=$(program vmq_unit_tests)
  # A relative report path under wine, which reads /tmp/... as a path on
  # its current drive; an absolute one elsewhere (Node.js 18's WASI has no
  # current directory but its preopened /).
  rm -f "$scratch/accuracy.xml"
  report=$scratch/accuracy.xml
  [ "$runs_with" = wine ] && report=accuracy.xml
  if (cd "$scratch" && "${run[@]}" "$unit_tests" --gtest_filter='OracleTest.*Ulp' \
      --gtest_output="xml:$report" > /dev/null 2>&1) && [ -f "$scratch/accuracy.xml" ]; then
    ulp_P=$(max_ulp "$scratch/accuracy.xml" LowerTailWithinOneUlp)
    ulp_Q=$(max_ulp "$scratch/accuracy.xml" UpperTailWithinOneUlp)
  fi
  record
  return $status
}

# The rows run side by side. Much of a row is one process at a time (a
# digest under qemu, the last long test, the proof's lifting), so rows
# rather than jobs fill the cores: two at once on two cores, a third as
# many as there are cores on more, each with its share of the jobs. A
# row's messages go to build-cross/TARGET.messages, shown as it ends.
cores=$jobs
at_once=2
[ "$cores" -lt 6 ] || at_once=$((cores / 3))
[ "$at_once" -le ${#targets[@]} ] || at_once=${#targets[@]}
jobs=$((cores / at_once))
[ "$jobs" -ge 1 ] || jobs=1
log "cross-matrix: ${#targets[@]} targets, $at_once at a time, $jobs jobs each"
declare -A row_pid=()
show_row() { # TARGET: its messages, once it has ended
  log "== $1 ($(cut -f13 "$out/$1.row" 2> /dev/null || echo "?") s)"
  [ ! -s "$out/$1.messages" ] || cat "$out/$1.messages" >&2
}
running=()
for target in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$at_once" ]; do
    wait -n || true
    still=()
    for t in "${running[@]}"; do
      if kill -0 "${row_pid[$t]}" 2> /dev/null; then still+=("$t"); else show_row "$t"; fi
    done
    running=("${still[@]}")
  done
  rm -f "$out/$target.row" "$out/$target.status"
  # Under set -e, as the rows ran one by one: an unforeseen failure ends
  # the row, and its status says so.
  (
    trap 'echo $? > "$out/$target.status"' EXIT
    matrix_row "$target"
  ) > "$out/$target.messages" 2>&1 &
  row_pid[$target]=$!
  running+=("$target")
done
wait
for t in "${running[@]}"; do show_row "$t"; done

# Every row, in the table's order; a row that wrote none failed outright.
results=$out/results.tsv
printf 'target\tdebian\tsuite\ttests\tpassed\tfailed\tskipped\tquotients\tresults_vs_host\tmax_ulp_P\tmax_ulp_Q\tproof\tseconds\n' > "$results"
status=0
for target in "${targets[@]}"; do
  [ ! -s "$out/$target.row" ] || cat "$out/$target.row" >> "$results"
  [ "$(cat "$out/$target.status" 2> /dev/null)" = 0 ] || status=1
done

printf '\n==== cross-architecture and Windows matrix (%s)\n' "$results"
# From results.tsv alone, so that the two cannot disagree.
awk -F'\t' -v host="$(wc -l < "$out/host.tests")" 'NR > 1 {
  if ($3 ~ /^(library only|refuses)/) printf "%s: %s; %s s\n", $1, $3, $13
  else printf "%s: %s: %d of the host'"'"'s %d tests: %d passed, %d failed, %d skipped; %s s\n", $1, $3,
    $4, host, $5, $6, $7, $13
  if ($8 != "-") printf "  quotients %s; max error against the reference table: P %s ULP, Q %s ULP; %s\n",
    $8, $10, $11, $9
  printf "  proof: %s\n", $12
}' "$results"
exit $status
