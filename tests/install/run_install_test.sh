#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Installs vmq into a scratch prefix, moves the prefix (the package must be
# relocatable), then builds and runs a C consumer against it three ways:
# find_package, pkg-config, and add_subdirectory of the source tree. Finally
# checks the installed library's exported symbols.
#
#   run_install_test.sh SOURCE_DIR WORK_DIR shared|static
#
# The compilers, cmake, nm and readelf come from CMAKE, CC, CXX, NM, READELF.
set -euo pipefail

src=$1 work=$2 kind=$3
: "${CMAKE:=cmake}" "${CC:=cc}" "${CXX:=c++}" "${NM:=nm}" "${READELF:=readelf}"
case $kind in
  shared) shared=ON ;;
  static) shared=OFF ;;
  *) echo "kind must be shared or static, not '$kind'" >&2; exit 2 ;;
esac

rm -rf "$work"
mkdir -p "$work"
consumer_src=$src/tests/install/consumer
common=(-DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Release)

step() { printf '\n== %s\n' "$*"; }

step "build and install vmq ($kind)"
"$CMAKE" -S "$src" -B "$work/vmq-build" "${common[@]}" -DBUILD_SHARED_LIBS=$shared \
  -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF -DCMAKE_INSTALL_PREFIX="$work/staging"
"$CMAKE" --build "$work/vmq-build" --parallel
"$CMAKE" --install "$work/vmq-build"
mv "$work/staging" "$work/prefix"  # nothing may point back at the install prefix
prefix=$work/prefix
libdir=$(dirname "$(find "$prefix" -name 'vmq.pc' -print -quit)")/..

step "find_package(vmq CONFIG) consumer"
"$CMAKE" -S "$consumer_src" -B "$work/find-package" "${common[@]}" -DCMAKE_PREFIX_PATH="$prefix"
"$CMAKE" --build "$work/find-package"
"$work/find-package/consumer"

step "pkg-config consumer (plain compiler line)"
export PKG_CONFIG_PATH=$libdir/pkgconfig
pkg-config --exists --print-errors "vmq >= 1.0"
if [ "$kind" = static ]; then
  flags=$(pkg-config --static --cflags --libs vmq)
else
  flags=$(pkg-config --cflags --libs vmq)
fi
echo "pkg-config flags: $flags"
# shellcheck disable=SC2086 # the flags are meant to split into words
"$CC" -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/pkg-config-consumer" \
  "$consumer_src/consumer.c" $flags
LD_LIBRARY_PATH=$libdir "$work/pkg-config-consumer"

step "add_subdirectory(vmq) consumer"
"$CMAKE" -S "$consumer_src" -B "$work/subdirectory" "${common[@]}" -DBUILD_SHARED_LIBS=$shared \
  -DVMQ_SOURCE_DIR="$src"
"$CMAKE" --build "$work/subdirectory"
"$work/subdirectory/consumer"

step "exported symbols of the installed library"
if [ "$kind" = static ]; then
  library=$libdir/libvmq.a
else
  library=$libdir/libvmq.so.1
fi
"$CMAKE" -DLIBRARY="$library" -DKIND="$kind" -DNM="$NM" -DREADELF="$READELF" \
  -DSONAME=libvmq.so.1 -P "$src/tests/abi/check_library_abi.cmake"
echo "install test ($kind): passed"
