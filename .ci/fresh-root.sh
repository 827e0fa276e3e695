#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Proves the project where users are: in a minimal Debian 12 root, built
# with mmdebstrap from this machine's own apt sources, with nothing else
# installed.
#
#   .ci/fresh-root.sh readme           the README's "Prerequisites" block,
#                                      then "Build and run the example" and
#                                      "Build and run the tests", as written,
#                                      then the install and the pkg-config
#                                      and plain compiler blocks of "Install
#                                      and use it", each building app.c and
#                                      starting it as written, and the
#                                      Python example (with Debian's python3)
#   .ci/fresh-root.sh matrix ARGS...   installs the packages of the matrix's
#                                      rows and runs .ci/cross-matrix.sh
#                                      ARGS there (--ports: the Debian
#                                      ports, with Debian's own Node.js
#                                      for wasm32-wasi); its results land in
#                                      build-cross-fresh-root/cross or
#                                      build-cross-fresh-root/cross-ports
#   .ci/fresh-root.sh packages DIR     runs the source package's
#                                      autopkgtests (debian/tests) against
#                                      DIR's binary packages, which
#                                      autopkgtest installs with apt as a
#                                      user would: consumers through
#                                      pkg-config, a plain compiler line,
#                                      the static library, CMake (shared and
#                                      static) and Meson, and the man pages
#   .ci/fresh-root.sh installs         runs .ci/run's installs (.ci/run
#                                      --install, with the caller's CI),
#                                      and says how long they and the root
#                                      itself took: what a fresh CI machine
#                                      adds to a run
#
# The README's blocks are read from README.md, so the check and the README
# cannot drift apart. Only Debian's own apt sources are used, so that no
# package from elsewhere (a newer Node.js, say) stands in for Debian's. A fresh root has no sudo; a stand-in that only runs
# its arguments is provided, so that the commands run exactly as shown.
# Runs as root (chroot, mounts); unmounts and removes the root on any exit.
#
# Needs: mmdebstrap, git.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
mode=${1:-}
case $mode in
  readme) ;;
  matrix) shift; matrix_args=("$@") ;;
  packages) debs=$(cd "${2:?packages needs the directory of the source and binary packages}" && pwd) ;;
  installs) ;;
  *) echo "usage: $0 readme | matrix ARGS... | packages DIR | installs" >&2; exit 2 ;;
esac

work=$(mktemp -d /tmp/vmq-fresh-root.XXXXXX)
rootfs=$work/root
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2> /dev/null || true
  done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# This machine's apt sources for Debian, one-line or deb822 files as they
# are; others (a vendor's Node.js, say) are left out.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  if ! { [ -f "$f" ] && grep -qE '^[[:space:]]*(deb|Types:)' "$f"; }; then continue; fi
  if grep -E '^[[:space:]]*(deb(-src)?[[:space:]]|URIs:)' "$f" | grep -qvE 'debian\.org'; then
    echo "fresh-root: leaving out $f, which is not Debian's"
    continue
  fi
  sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || { echo "fresh-root: no apt sources on this machine" >&2; exit 1; }

echo "== minimal Debian 12 root (mmdebstrap --variant=minbase bookworm)"
root_started=$SECONDS
mmdebstrap --quiet --mode=root --variant=minbase bookworm "$rootfs" "${sources[@]}"
root_seconds=$((SECONDS - root_started))
cp /etc/resolv.conf "$rootfs/etc/resolv.conf"
for fs in proc sys dev dev/pts; do
  mkdir -p "$rootfs/$fs"
  mount --bind "/$fs" "$rootfs/$fs"
  mounted+=("$rootfs/$fs")
done
# Only runs its arguments: the README's commands are written with sudo.
printf '#!/bin/sh\nexec "$@"\n' > "$rootfs/usr/local/bin/sudo"
chmod 755 "$rootfs/usr/local/bin/sudo"

in_root() { # DIR SCRIPT
  chroot "$rootfs" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive /bin/bash -euo pipefail -c "cd '$1' && $2"
}

# The first ```sh block under the README heading "## TITLE" (with TEXT: the
# first that contains TEXT, so that a block added above it changes nothing;
# with LANGUAGE, a block of that language).
readme_block() {
  awk -v title="## $1" -v text="${2:-}" -v fence="\`\`\`${3:-sh}" '
    $0 == title { in_section = 1; next }
    in_section && /^## / { exit }
    in_section && $0 == fence { in_block = 1; block = ""; next }
    in_block && /^```$/ {
      if (text == "" || index(block, text)) { printf "%s", block; exit }
      in_block = 0; next
    }
    in_block { block = block $0 "\n" }
  ' "$repo/README.md"
}

run_readme_block() { # TITLE [TEXT]
  local block with=""
  block=$(readme_block "$@")
  [ -z "${2:-}" ] || with=" with \"$2\""
  [ -n "$block" ] || { echo "fresh-root: README has no sh block$with under '## $1'" >&2; exit 1; }
  printf '\n== README, %s, as written:\n%s\n' "$1" "$block"
  in_root /root/vmq "$block"
}

if [ "$mode" = installs ]; then
  git clone -q "$repo" "$rootfs/root/vmq"
  printf '\n== .ci/run --install: the packages of every stage, from Debian\n%s\n' \
    "$(.ci/run --packages)"
  started=$SECONDS
  in_root /root/vmq "CI=${CI:-} .ci/run --install"
  echo "fresh-root: .ci/run's installs took $((SECONDS - started)) s, after $root_seconds s for" \
    "the root"
elif [ "$mode" = matrix ]; then
  git clone -q "$repo" "$rootfs/root/vmq"
  stage=cross
  [ "${matrix_args[*]}" != --ports ] || stage=cross-ports
  packages=$(cd "$repo" && .ci/run --packages "$stage")
  if [[ $packages == *:i386* ]]; then
    in_root /root "dpkg --add-architecture i386"
  fi
  printf '\n== the matrix'"'"'s packages, from Debian\n%s\n' "$packages"
  # shellcheck disable=SC2016 # expanded in the root
  in_root /root "apt-get update -qq && apt-get install -y -qq $packages > /dev/null && { ! command -v node > /dev/null || node --version; }"
  printf '\n== .ci/cross-matrix.sh %s, in the root\n' "${matrix_args[*]}"
  status=0
  in_root /root/vmq ".ci/cross-matrix.sh ${matrix_args[*]}" || status=$?
  results=$repo/build-cross-fresh-root/$stage
  rm -rf "$results"
  mkdir -p "$repo/build-cross-fresh-root"
  cp -r "$rootfs/root/vmq/build-cross" "$results" 2> /dev/null || true
  rm -rf "${results:?}"/*/
  exit $status
elif [ "$mode" = readme ]; then
  git clone -q "$repo" "$rootfs/root/vmq"
  for section in "Prerequisites" "Build and run the example" "Build and run the tests"; do
    run_readme_block "$section"
  done
  # The test command must have run the whole suite: as many tests as
  # the build defines, each recorded in ctest's own log of the last run,
  # and skipped only the tests the build declares skipped.
  # shellcheck disable=SC2016 # expanded in the root
  # (ctest -N writes a new LastTest.log: the run's is copied first.)
  in_root /root/vmq 'cp build/Testing/Temporary/LastTest.log build/readme-run.log
    ran=$(grep -cE "^[0-9]+/[0-9]+ Testing: " build/readme-run.log)
    defined=$(ctest --test-dir build -N | sed -n "s/^Total Tests: //p")
    echo "the README'"'"'s test command ran $ran of the $defined tests the build defines"
    [ "$defined" -gt 0 ] && [ "$ran" -eq "$defined" ]
    cmake -DLOG=build/readme-run.log -DDECLARED=build/tests/expected-skips.tsv \
      -P tests/support/check_skips.cmake'

  # Then "Install and use it": the install into /opt/vmq, and the
  # pkg-config and plain compiler blocks for it, in the README's order, each
  # building app.c and starting it as written, with nothing of the check's
  # own (no LD_LIBRARY_PATH): how the program finds the library is the
  # README's to say. (Its static and sysroot lines need a static or a cross
  # install: the install tests and the autopkgtests run those.)
  cp "$repo/tests/install/consumer/consumer.c" "$rootfs/root/vmq/app.c"
  run_readme_block "Install and use it" "cmake --install build --prefix /opt/vmq"
  for line in "PKG_CONFIG_PATH=/opt/vmq/lib/pkgconfig" "cc -I/opt/vmq/include"; do
    consumer=$(readme_block "Install and use it" "$line")
    grep -qx '\./app' <<< "$consumer" \
      || { echo "fresh-root: the README's block with \"$line\" does not start the ./app it builds" >&2; exit 1; }
    run_readme_block "Install and use it" "$line"
    in_root /root/vmq 'rm app'
  done
  # The Python example, against that install: it must print what its last
  # line, a comment, says it prints.
  python=$(readme_block "Calling vmq from other languages" "ctypes" python)
  [ -n "$python" ] || { echo "fresh-root: README has no python block with ctypes" >&2; exit 1; }
  printf '%s' "$python" > "$rootfs/root/vmq/example.py"
  printf '\n== README, Calling vmq from other languages, as written:\n%s\n' "$python"
  in_root /root "apt-get install -y -qq python3 > /dev/null"
  printed=$(in_root /root/vmq 'python3 example.py')
  expected=$(printf '%s\n' "$python" | sed -n '$s/^# //p')
  echo "$printed"
  [ "$printed" = "$expected" ] \
    || { echo "fresh-root: the Python example printed '$printed', not '$expected'" >&2; exit 1; }
  echo "fresh-root: the README's prerequisites, both commands, the install and consumer lines and" \
    "the Python example pass on a minimal Debian 12 root"
else
  mkdir -p "$rootfs/root/debs"
  cp "$debs"/libvmq1_*.deb "$debs"/libvmq-dev_*.deb "$debs"/vmq_*.dsc "$debs"/vmq_*.orig.tar.xz \
    "$debs"/vmq_*.debian.tar.xz "$rootfs/root/debs/"
  printf '\n== autopkgtest and what it needs to unpack the source\n'
  in_root /root "apt-get update -qq && apt-get install -y -qq --no-install-recommends autopkgtest dpkg-dev > /dev/null"
  printf '\n== autopkgtest, the binary packages against the source package'"'"'s tests\n'
  # shellcheck disable=SC2016 # expanded in the root
  in_root /root/debs 'autopkgtest --output-dir /root/autopkgtest-out ./libvmq1_*.deb ./libvmq-dev_*.deb ./vmq_*.dsc -- null'
  echo "fresh-root: the packages install and pass every autopkgtest"
fi
