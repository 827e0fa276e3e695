#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The proof on the builds users and distributions make, beyond the x86-64
# builds of the proof stage and the cross matrix's own: Debian's flags for
# each release architecture the lifters read, the optimisation levels and
# frame pointers on arm64 and riscv64, Fedora-like and Arch-like flags on
# x86-64, and the README's build with every other compiler Debian 12 has.
# Each build of the table below is configured, built and proven: a cross
# build's code with `proof/prove.py --code-only` (the facts of IEEE
# arithmetic are the host's, proven with each host build), a host build with
# the full proof; where the table asks, the planted faults too
# (`prove.py --mutants`). One line per build says its result. The exit
# status is 1 if a build the table says `proven` is not, if one it says
# `refused` proves or is refused for another reason than the table gives
# (then the table is out of date), or if a planted fault is not refuted.
#
#   .ci/proof-builds.sh [NAME...]    the builds named, or all of them
#   .ci/proof-builds.sh --packages   the Debian packages the builds need
#
# Build trees: build-proof-builds/NAME; each proof's output beside it, in
# build-proof-builds/NAME.proof (and NAME.mutants).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/jobs.sh
. .ci/jobs.sh

# The distributions' default flags for x86-64 packages, as those
# distributions document them, written out here (docs/development.md gives
# them too). Fedora's (redhat-rpm-config's optflags and build_ldflags),
# without its -specs files (redhat-hardened-cc1: -fPIE for programs, which a
# shared library's -fPIC overrides; redhat-annobin-cc1: a GCC plugin's build
# notes), which exist only on Fedora; with clang, Fedora's LTO is
# -flto=thin and it has no -ffat-lto-objects or -mtls-dialect=gnu2.
fedora_common="-fexceptions -g -grecord-gcc-switches -pipe -Wall -Werror=format-security"
fedora_common+=" -Wp,-U_FORTIFY_SOURCE,-D_FORTIFY_SOURCE=3 -Wp,-D_GLIBCXX_ASSERTIONS"
fedora_common+=" -fstack-protector-strong -m64 -march=x86-64 -mtune=generic"
fedora_common+=" -fasynchronous-unwind-tables -fstack-clash-protection -fcf-protection"
fedora_frame="-fno-omit-frame-pointer -mno-omit-leaf-frame-pointer"
fedora_ld="-Wl,-z,relro -Wl,--as-needed -Wl,-z,pack-relative-relocs -Wl,-z,now -Wl,--build-id=sha1"
# Arch's (makepkg.conf), with the debug and lto options its packages build
# with: DEBUG_CFLAGS and LTOFLAGS appended.
arch_c="-march=x86-64 -mtune=generic -O2 -pipe -fno-plt -fexceptions -Wp,-D_FORTIFY_SOURCE=3"
arch_c+=" -Wformat -Werror=format-security -fstack-clash-protection -fcf-protection"
arch_c+=" -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer -g -flto=auto"
arch_ld="-Wl,-O1 -Wl,--sort-common -Wl,--as-needed -Wl,-z,relro -Wl,-z,now"
arch_ld+=" -Wl,-z,pack-relative-relocs -flto=auto"
declare -A set_cflags=(
  [fedora-gcc]="-O2 -flto=auto -ffat-lto-objects $fedora_common -mtls-dialect=gnu2 $fedora_frame"
  [fedora-clang]="-O2 -flto=thin $fedora_common $fedora_frame"
  [arch]="$arch_c"
)
declare -A set_cxxflags=(
  [fedora-gcc]="${set_cflags[fedora-gcc]}"
  [fedora-clang]="${set_cflags[fedora-clang]}"
  [arch]="$arch_c -Wp,-D_GLIBCXX_ASSERTIONS"
)
declare -A set_ldflags=([fedora-gcc]="$fedora_ld" [fedora-clang]="$fedora_ld" [arch]="$arch_ld")

# The builds, one a line:
#   name      the build tree's name, under build-proof-builds/
#   on        host (x86-64, this machine), or a row of
#             cmake/toolchains/targets.txt, built with its toolchain file
#             (its compiler is the row's <triple>-g++)
#   compiler  the host's C++ compiler (its C compiler and package are its
#             row's in cmake/toolchains/compilers.txt, or gcc/clang); g++
#             for a cross build
#   cmake     what the build type is: - (the project's default, Release, as
#             the README builds), None (as Debian's debhelper and Arch's
#             packages configure: the flags are only the caller's), fedora
#             (Fedora's %cmake: Release, its flags only -DNDEBUG)
#   flags     CFLAGS, CXXFLAGS and LDFLAGS: - (none), debian
#             (`dpkg-buildflags` for the target's architecture with
#             hardening=+all, CPPFLAGS appended to CFLAGS and CXXFLAGS as
#             debhelper's cmake build does), a set above, or the flags
#             themselves (commas for spaces), given as CFLAGS and CXXFLAGS
#   mutants   yes: the planted faults too (at least one build of each ISA
#             and compiler)
#   expect    proven, or refused and the words of the refusal that the proof
#             must print (white space as one space)
builds=(
  "debian-arm64             arm64   g++         None   debian  yes proven"
  "debian-armhf             armhf   g++         None   debian  yes proven"
  "debian-ppc64el           ppc64el g++         None   debian  yes proven"
  "debian-s390x             s390x   g++         None   debian  yes proven"
  "debian-riscv64           riscv64 g++         None   debian  yes proven"
  "debian-i386              i386    g++         None   debian  yes proven"
  "arm64-O3                 arm64   g++         None   -O3     yes proven"
  "arm64-Os                 arm64   g++         None   -Os     yes proven"
  "arm64-frame-pointer      arm64   g++         -      -fno-omit-frame-pointer no proven"
  "riscv64-O3               riscv64 g++         None   -O3     yes proven"
  "riscv64-Os               riscv64 g++         None   -Os     yes proven"
  "riscv64-frame-pointer    riscv64 g++         -      -fno-omit-frame-pointer no proven"
  "arm64-branch-protection  arm64   g++         -      -mbranch-protection=standard yes proven"
  "fedora-gcc               host    g++         fedora fedora-gcc   yes proven"
  "fedora-clang             host    clang++     fedora fedora-clang yes proven"
  "arch-gcc                 host    g++         None   arch    yes proven"
  "arch-clang               host    clang++     None   arch    yes proven"
  "readme-g++-11            host    g++-11      -      -       yes proven"
  "readme-clang-13          host    clang++-13  -      -       yes proven"
  "readme-clang-15          host    clang++-15  -      -       yes proven"
  "readme-clang-16          host    clang++-16  -      -       yes proven"
  "readme-clang-19          host    clang++-19  -      -       yes proven"
  "readme-clang-22          host    clang++-22  -      -       yes proven"
)

targets_table=cmake/toolchains/targets.txt
compilers_table=cmake/toolchains/compilers.txt
# compiler_field CXX COLUMN: that column of the compiler table's row for CXX.
compiler_field() { awk -v cxx="$1" -v c="$2" '!/^#/ && NF && $4 == cxx { print $c; exit }' "$compilers_table"; }
target_field() { awk -v t="$1" -v c="$2" '!/^#/ && NF && $1 == t { print $c; exit }' "$targets_table"; }

if [ "${1:-}" = --packages ]; then
  {
    echo cmake make g++ clang llvm binutils python3 cvc5 z3 dpkg-dev
    for build in "${builds[@]}"; do
      read -r _ on compiler _ <<< "$build"
      if [ "$on" = host ]; then
        compiler_field "$compiler" 5
      else
        target_field "$on" 12
      fi
    done
  } | tr ',' ' ' | tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '
  echo
  exit 0
fi

# buildflags ARCH VARIABLE: Debian's flags for a package built for ARCH.
buildflags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=$1 dpkg-buildflags --get "$2"; }
# count NAME FILE WORDS: how many of NAME's planted faults FILE says WORDS of.
count() { grep -F -- "$1, planted fault '" "$2" | grep -c -F -- "': $3" || true; }

jobs=$(ci_jobs)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
out="build-proof-builds"
mkdir -p "$out"
wanted=("$@")
# Every name asked for must be a build of the table.
for name in "${wanted[@]}"; do
  printf '%s\n' "${builds[@]}" | awk -v n="$name" '$1 == n { found = 1 } END { exit !found }' \
    || { echo "proof-builds: no build '$name' in the table of $0" >&2; exit 2; }
done

failed=()
summary=()
for build in "${builds[@]}"; do
  read -r name on compiler type flags mutants expect <<< "$build"
  if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qxF "$name"; then
    continue
  fi
  start=$SECONDS
  dir=$out/$name
  options=(-DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF)
  case $type in
    -) ;;
    None) options+=(-DCMAKE_BUILD_TYPE=None) ;;
    fedora) options+=(-DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG) ;;
    *) echo "proof-builds: $name: no build type '$type'" >&2; exit 2 ;;
  esac
  environment=()
  if [ "$on" = host ]; then
    cc=$(compiler_field "$compiler" 3)
    [ -n "$cc" ] || case $compiler in
      g++) cc=gcc ;;
      clang++) cc=clang ;;
      *) echo "proof-builds: $name: $compiler is in no row of $compilers_table" >&2; exit 2 ;;
    esac
    environment+=("CC=$cc" "CXX=$compiler")
    compiler_used=$compiler
    compiler_package=$(compiler_field "$compiler" 5)
    [ -n "$compiler_package" ] || compiler_package=${cc/gcc/g++}
    prove=(python3 proof/prove.py --jobs "$jobs")
  else
    if [ ! -f "cmake/toolchains/$on.cmake" ] || [ -z "$(target_field "$on" 1)" ]; then
      echo "proof-builds: $name: no row $on in $targets_table or no toolchain file" >&2
      exit 2
    fi
    options+=("-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$on.cmake")
    compiler_used=$(target_field "$on" 4)-g++
    compiler_package=$(target_field "$on" 12)
    prove=(python3 proof/prove.py --code-only --jobs "$jobs")
  fi
  case $flags in
    -) cflags="" cxxflags="" ldflags="" ;;
    debian)
      command -v dpkg-buildflags > /dev/null \
        || { echo "proof-builds: dpkg-buildflags is not installed (Debian: dpkg-dev)" >&2; exit 1; }
      arch=$on
      [ "$on" != host ] || arch=amd64
      cppflags=$(buildflags "$arch" CPPFLAGS)
      cflags="$(buildflags "$arch" CFLAGS) $cppflags"
      cxxflags="$(buildflags "$arch" CXXFLAGS) $cppflags"
      ldflags=$(buildflags "$arch" LDFLAGS)
      ;;
    -*) cflags=${flags//,/ } cxxflags=${flags//,/ } ldflags="" ;;
    *)
      [ -n "${set_cxxflags[$flags]+set}" ] \
        || { echo "proof-builds: $name: no flag set '$flags'" >&2; exit 2; }
      cflags=${set_cflags[$flags]} cxxflags=${set_cxxflags[$flags]} ldflags=${set_ldflags[$flags]}
      ;;
  esac
  # A build whose compiler is missing cannot run, and says which package
  # it needs.
  if ! command -v "$compiler_used" > /dev/null; then
    line="$name: cannot run: $compiler_used is not installed (Debian: $compiler_package)"
    failed+=("$name")
    summary+=("$line")
    echo "$line"
    continue
  fi
  environment+=("CFLAGS=$cflags" "CXXFLAGS=$cxxflags" "LDFLAGS=$ldflags")
  what="$name ($on, $compiler_used, build type $type, flags $flags)"
  rm -rf "$dir"
  printf '%s\n' "${environment[@]}" "cmake ${options[*]}" > "$dir.log"
  if ! env "${environment[@]}" cmake -S . -B "$dir" "${options[@]}" >> "$dir.log" 2>&1 \
      || ! cmake --build "$dir" >> "$dir.log" 2>&1; then
    tail -n 30 "$dir.log" >&2
    line="$name: does not build (see $dir.log)"
    failed+=("$name")
    summary+=("$line")
    echo "$line"
    continue
  fi
  # The proof's words with white space as one space (objdump separates a
  # mnemonic from its operands with a tab).
  status=0
  "${prove[@]}" "$dir" > "$dir.proof" 2>&1 || status=$?
  said=$(tr -s '\t ' '  ' < "$dir.proof")
  proven_line=$(sed -n 's/^\([0-9]* of [0-9]* properties proven in each of the four rounding modes\).*/\1/p' \
    "$dir.proof" | tail -n 1)
  if [ "$expect" = proven ]; then
    if [ "$status" -eq 0 ]; then
      result="proven: $proven_line"
    else
      why=$(grep -m 1 -E 'REFUTED|cannot be lifted|STRUCTURE|not the library|contradict|not installed|Error' \
        <<< "$said" || true)
      result="NOT PROVEN, where the table says proven: ${why:-see $dir.proof}"
      sed -n '1,40p' "$dir.proof" >&2
      failed+=("$name")
    fi
  else
    reason=${expect#refused }
    if [ "$status" -eq 0 ]; then
      result="PROVEN, where the table says refused ($reason): the table is out of date"
      failed+=("$name")
    elif grep -qF -- "$reason" <<< "$said"; then
      result="refused, as the table says: $(grep -m 1 -F -- "$reason" <<< "$said")"
    else
      why=$(grep -m 1 -E 'REFUTED|cannot be lifted|STRUCTURE|not the library|contradict|not installed|Error' \
        <<< "$said" || true)
      result="refused for another reason than the table's ($reason): ${why:-see $dir.proof}"
      failed+=("$name")
    fi
  fi
  if [ "$mutants" = yes ] && [ "$status" -eq 0 ]; then
    mutants_status=0
    python3 proof/prove.py --mutants --jobs "$jobs" "$dir" > "$dir.mutants" 2>&1 || mutants_status=$?
    faults="planted faults: $(count "$name" "$dir.mutants" refuted) refuted"
    faults+=", $(count "$name" "$dir.mutants" 'refused, as it must be') refused"
    faults+=", $(count "$name" "$dir.mutants" 'compiles to the same code') compiled to the source's code"
    faults+=", $(count "$name" "$dir.mutants" 'no fault here, and every property holds') no fault on this ISA"
    if [ "$mutants_status" -ne 0 ]; then
      grep -E "NOT REFUTED|NOT SHOWN|does not build|would not be compiled|no longer in" "$dir.mutants" >&2 \
        || tail -n 20 "$dir.mutants" >&2
      faults="NOT ALL REFUTED ($faults; see $dir.mutants)"
      failed+=("$name")
    fi
    result+="; $faults"
  fi
  line="$what: $result ($((SECONDS - start)) s)"
  summary+=("$line")
  echo "$line"
done

printf '\n==== the proof on the builds users make (%d builds)\n' ${#summary[@]}
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "proof-builds: not as the table says: ${failed[*]}" >&2
  exit 1
fi
