#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Builds the release artefacts from a configured, built tree and checks them:
# the runtime and development .deb files (names, version, dependencies,
# contents), a C consumer built with pkg-config and with find_package
# against the packages unpacked into a scratch root (dpkg -x), the man
# pages from that root, and a tarball free of sources. VERSION must show up
# unchanged in every one of them.
#
#   run_package_test.sh BUILD_DIR WORK_DIR SOURCE_DIR VERSION
#
# Tools come from CPACK, CMAKE and CC.
set -euo pipefail

build=$1 work=$2 src=$3 version=$4
: "${CPACK:=cpack}" "${CMAKE:=cmake}" "${CC:=cc}"
major=${version%%.*}
rm -rf "$work"
mkdir -p "$work"
fail() { echo "package test: $*" >&2; exit 1; }
step() { printf '\n== %s\n' "$*"; }

step "cpack"
"$CPACK" --config "$build/CPackConfig.cmake" -G "DEB;TGZ" -B "$work/out"
runtime=$work/out/libvmq${major}_${version}_amd64.deb
devel=$work/out/libvmq-dev_${version}_amd64.deb
tarball=$(find "$work/out" -maxdepth 1 -name "vmq-${version}-*.tar.gz" -print -quit)
for f in "$runtime" "$devel" "$tarball"; do
  [ -f "$f" ] || fail "missing artefact ${f:-vmq-${version}-*.tar.gz}; have: $(ls "$work/out")"
done

step "package metadata"
[ "$(dpkg-deb -f "$runtime" Version)" = "$version" ] || fail "runtime version"
[ "$(dpkg-deb -f "$devel" Version)" = "$version" ] || fail "devel version"
[ "$(dpkg-deb -f "$devel" Depends)" = "libvmq${major} (= ${version})" ] \
  || fail "libvmq-dev must depend on exactly libvmq${major} ${version}"
grep -q '^libc6' <<<"$(dpkg-deb -f "$runtime" Depends)" || fail "runtime does not depend on libc6"
grep -q "^libvmq ${major} libvmq${major}" <<<"$(dpkg-deb -I "$runtime" shlibs)" || fail "no shlibs file"

step "package contents"
# Listings go into variables first: "grep -q" on a pipe would end the pipe
# early, and pipefail would take that for a failure.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$' | sort | tr '\n' ' '; }
runtime_files=$(contents "$runtime")
devel_files=$(contents "$devel")
want_runtime="./usr/lib/libvmq.so.${major} ./usr/lib/libvmq.so.${version} ./usr/share/doc/vmq/LICENSE "
[ "$runtime_files" = "$want_runtime" ] || fail "runtime holds: $runtime_files"
for f in ./usr/include/vmq/cdf/exponential.h ./usr/lib/libvmq.so ./usr/lib/cmake/vmq/vmqConfig.cmake \
  ./usr/lib/cmake/vmq/vmqConfigVersion.cmake ./usr/lib/pkgconfig/vmq.pc \
  ./usr/share/man/man3/vmq_cdf_exponential_P.3 ./usr/share/man/man3/vmq_cdf_exponential_Q.3; do
  grep -qF "$f " <<<"$devel_files" || fail "libvmq-dev lacks $f"
done
if grep -q 'libvmq\.so\.' <<<"$devel_files"; then
  fail "libvmq-dev holds the versioned library"
fi

step "unpack both into a scratch root and build against it"
root=$work/root
dpkg -x "$runtime" "$root"
dpkg -x "$devel" "$root"
export PKG_CONFIG_PATH=$root/usr/lib/pkgconfig
[ "$(pkg-config --modversion vmq)" = "$version" ] || fail "pkg-config version"
# shellcheck disable=SC2046 # the flags are meant to split into words
"$CC" -std=c99 -Wall -Wextra -Werror -o "$work/consumer" \
  "$src/tests/install/consumer/consumer.c" $(pkg-config --cflags --libs vmq)
LD_LIBRARY_PATH=$root/usr/lib "$work/consumer"
"$CMAKE" -S "$src/tests/install/consumer" -B "$work/find-package" -DCMAKE_C_COMPILER="$CC" \
  -DCMAKE_PREFIX_PATH="$root/usr" > /dev/null
"$CMAKE" --build "$work/find-package" > /dev/null
LD_LIBRARY_PATH=$root/usr/lib "$work/find-package/consumer"
grep -q "PACKAGE_VERSION \"${version}\"" "$root/usr/lib/cmake/vmq/vmqConfigVersion.cmake" \
  || fail "CMake package version"

step "man pages from the package"
warnings=$(cd "$root/usr/share/man" \
  && MANWIDTH=80 man --warnings -l man3/vmq_cdf_exponential_Q.3 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
grep -q "^\.TH .*\"vmq ${version}\"" "$root/usr/share/man/man3/vmq_cdf_exponential_P.3" \
  || fail "man page does not carry version ${version}"

step "binary tarball"
tarball_files=$(tar tzf "$tarball")
if grep -E '\.(c|cc|cpp)$|CMakeLists\.txt$' <<<"$tarball_files"; then
  fail "the tarball holds sources"
fi
grep -q "lib/libvmq.so.${version}$" <<<"$tarball_files" || fail "the tarball lacks the library"
echo "package test: passed"
