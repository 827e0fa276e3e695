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
# The tools come from CMAKE, CC, CXX, NM and READELF, the outer build's
# toolchain, emulator and flags as tests/support/nested_build.sh describes.
set -euo pipefail

src=$1 work=$2 kind=$3
: "${NM:=nm}" "${READELF:=readelf}"
# shellcheck source=../support/nested_build.sh
. "$src/tests/support/nested_build.sh"
case $kind in
  shared) shared=ON ;;
  static) shared=OFF ;;
  *) echo "kind must be shared or static, not '$kind'" >&2; exit 2 ;;
esac

rm -rf "$work"
mkdir -p "$work"
consumer_src=$src/tests/install/consumer
common=("${nested_args[@]}")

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
"$CMAKE" -S "$consumer_src" -B "$work/find-package" "${common[@]}" "$(find_vmq_args "$prefix")"
"$CMAKE" --build "$work/find-package"
run_target "$work/find-package/consumer"

step "pkg-config consumer (plain compiler line)"
export PKG_CONFIG_PATH=$libdir/pkgconfig
pkg-config --exists --print-errors "vmq >= 1.0"
if [ "$kind" = static ]; then
  flags=$(pkg-config --static --cflags --libs vmq)
else
  flags=$(pkg-config --cflags --libs vmq)
fi
echo "pkg-config flags: $flags"
# The run path, not LD_LIBRARY_PATH, finds the library: an emulator or an
# explicit loader may not pass the environment variable on.
# shellcheck disable=SC2086 # the flags are meant to split into words
"$CC" ${VMQ_C_FLAGS:-} -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/pkg-config-consumer" \
  "$consumer_src/consumer.c" $flags -Wl,-rpath,"$libdir"
run_target "$work/pkg-config-consumer"

step "add_subdirectory(vmq) consumer"
"$CMAKE" -S "$consumer_src" -B "$work/subdirectory" "${common[@]}" -DBUILD_SHARED_LIBS=$shared \
  -DVMQ_SOURCE_DIR="$src"
"$CMAKE" --build "$work/subdirectory"
run_target "$work/subdirectory/consumer"

step "exported symbols of the installed library"
if [ "$kind" = static ]; then
  library=$libdir/libvmq.a
else
  library=$libdir/libvmq.so.1
fi
"$CMAKE" -DLIBRARY="$library" -DKIND="$kind" -DNM="$NM" -DREADELF="$READELF" \
  -DSONAME=libvmq.so.1 -P "$src/tests/abi/check_library_abi.cmake"
echo "install test ($kind): passed"
