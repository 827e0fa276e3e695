#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Builds the Debian packages twice, from two clones of HEAD in different
# directories, at different times and under different umasks, and fails
# unless the .deb files are byte for byte the same; then runs lintian on
# them and shows their contents and control data. The packages are left in
# OUT_DIR (default build-deb/) for .ci/fresh-root.sh packages.
#
#   .ci/debian-package.sh [OUT_DIR]
#
# Needs: git, dpkg-dev, debhelper, cmake, g++, libgtest-dev, pkgconf, file,
# lintian (and what the suite needs, as the build runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-$root/build-deb}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"

build() { # DIR UMASK
  local dir=$1
  git clone -q "$root" "$dir/vmq"
  (cd "$dir/vmq" && umask "$2" && dpkg-buildpackage -us -uc -b > "$dir/build.log" 2>&1) \
    || { tail -n 60 "$dir/build.log"; exit 1; }
}
echo "== first build (umask 022)"
build "$work/first/a" 022
sleep 2  # a different time: nothing may depend on the clock
echo "== second build (umask 077, another directory)"
build "$work/second/somewhere/else" 077

echo "== reproducibility"
status=0
for deb in "$work"/first/a/*.deb; do
  name=$(basename "$deb")
  other=$work/second/somewhere/else/$name
  sha256sum "$deb" "$other" | sed "s|$work/||"
  cmp -s "$deb" "$other" || { echo "$name differs between the two builds" >&2; status=1; }
done
[ "$status" -eq 0 ] || exit 1
cp "$work"/first/a/*.deb "$work"/first/a/*.changes "$work"/first/a/*.buildinfo "$out/"

echo "== lintian --pedantic"
lintian --allow-root --pedantic --display-info --fail-on error,warning "$out"/*.changes
echo "lintian: no error or warning tags"

for deb in "$out"/libvmq1_*.deb "$out"/libvmq-dev_*.deb; do
  echo "== $(basename "$deb")"
  dpkg-deb -c "$deb" | awk '{print $1, $6, $7, $8}'
  dpkg-deb -f "$deb" Package Multi-Arch Depends
  # Both install into the multiarch directory, so both must be co-installable.
  [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] \
    || { echo "$(basename "$deb") is not Multi-Arch: same" >&2; exit 1; }
done
echo "== symbols file"
dpkg-deb -I "$out"/libvmq1_*.deb symbols
echo "debian packages: reproducible and lintian-clean"
