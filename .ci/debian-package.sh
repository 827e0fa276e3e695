#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The release tarball and the Debian packages built from it, as a sponsor
# would build them: from two clones of HEAD in different directories, at
# different times and under different umasks, it makes the tarball (the
# dist target) and then the source and binary packages (3.0 (quilt), the
# tarball as vmq_X.Y.Z.orig.tar.xz), and fails unless the tarballs and the
# .deb files are byte for byte the same (the first build runs the suite,
# the second does not: the tests are not in the packages, and a package
# that depended on them would differ). Then it runs lintian --pedantic on
# the .changes and shows the packages' contents and control data. Leaves
# in OUT_DIR (default build-deb/) the tarball with its .sha256, the source
# package and the binary packages, for .ci/fresh-root.sh packages.
#
#   .ci/debian-package.sh [--nocheck | --once] [OUT_DIR]
#
# --nocheck builds twice without the suite (DEB_BUILD_OPTIONS=nocheck):
# enough to show that a version packages reproducibly and passes lintian
# (.ci/run debian-next). --once builds once, without the suite and without
# the second, reproducibility build.
#
# Needs: git, xz-utils, dpkg-dev, debhelper, fakeroot, cmake, g++,
# libgtest-dev, pkgconf, file, lintian (and what the suite needs, as the
# build runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
once=no
case "${1:-}" in
  --once | --nocheck)
    [ "$1" = --once ] && once=yes
    shift
    export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck"
    ;;
esac
out=$(realpath -m "${1:-$root/build-deb}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"
version=$(sed -n '1s/^vmq (\([^)-]*\).*/\1/p' debian/changelog)
[ -n "$version" ] || { echo "debian/changelog: no upstream version on its first line" >&2; exit 1; }
# The entry's time is SOURCE_DATE_EPOCH, which clamps the packages' file
# times only where it is not in the future: a build before it cannot be
# reproducible, so it is refused, saying why.
entry_date=$(dpkg-parsechangelog -l debian/changelog -S Date)
if [ "$(date -u -d "$entry_date" +%s)" -gt "$(date -u +%s)" ]; then
  echo "debian/changelog's entry is dated $entry_date, in the future: its packages would not be" \
    "reproducible before then" >&2
  exit 1
fi

build() { # DIR UMASK [DEB_BUILD_OPTIONS]
  local dir=$1 options=${3:-${DEB_BUILD_OPTIONS:-}}
  mkdir -p "$dir"
  git clone -q "$root" "$dir/clone"
  (
    cd "$dir/clone" && umask "$2"
    cmake -S . -B build -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF > /dev/null
    cmake --build build --target dist > /dev/null
  )
  cp "$dir/clone/build/vmq-$version.tar.xz" "$dir/clone/build/vmq-$version.tar.xz.sha256" "$dir/"
  cp "$dir/vmq-$version.tar.xz" "$dir/vmq_$version.orig.tar.xz"
  # The tarball is upstream's and leaves debian/ out; the packaging is
  # added from the same commit, as the Debian source package carries it.
  tar -C "$dir" -xJf "$dir/vmq-$version.tar.xz"
  cp -r "$dir/clone/debian" "$dir/vmq-$version/"
  (cd "$dir/vmq-$version" && umask "$2" \
    && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc > "$dir/build.log" 2>&1) \
    || { tail -n 60 "$dir/build.log"; exit 1; }
}
echo "== first build (umask 022)"
build "$work/first/a" 022
if [ "$once" = no ]; then
  sleep 2  # a different time: nothing may depend on the clock
  echo "== second build (umask 077, another directory, without the suite)"
  build "$work/second/somewhere/else" 077 "${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck"

  echo "== reproducibility"
  status=0
  for file in "$work"/first/a/*.deb "$work/first/a/vmq-$version.tar.xz"; do
    name=$(basename "$file")
    other=$work/second/somewhere/else/$name
    sha256sum "$file" "$other" | sed "s|$work/||"
    cmp -s "$file" "$other" || { echo "$name differs between the two builds" >&2; status=1; }
  done
  [ "$status" -eq 0 ] || exit 1
fi
(cd "$work/first/a" && cp ./*.deb ./*.changes ./*.buildinfo ./*.dsc ./*.debian.tar.xz \
  ./*.orig.tar.xz "vmq-$version.tar.xz" "vmq-$version.tar.xz.sha256" "$out/")
(cd "$out" && sha256sum -c "vmq-$version.tar.xz.sha256")

echo "== lintian --pedantic"
lintian --allow-root --pedantic --display-info --fail-on error,warning,info,pedantic \
  "$out"/*.changes
echo "lintian: no tags but the overridden ones"

for deb in "$out"/libvmq1_*.deb "$out"/libvmq-dev_*.deb; do
  echo "== $(basename "$deb")"
  dpkg-deb -c "$deb" | awk '{print $1, $6, $7, $8}'
  dpkg-deb -f "$deb" Package Version Multi-Arch Depends
  # Both install into the multiarch directory, so both must be co-installable.
  [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] \
    || { echo "$(basename "$deb") is not Multi-Arch: same" >&2; exit 1; }
done
echo "== symbols file"
dpkg-deb -I "$out"/libvmq1_*.deb symbols
if [ "$once" = yes ]; then what="built once"; else what="reproducible"; fi
echo "debian packages: $what and lintian-clean, from vmq-$version.tar.xz"
