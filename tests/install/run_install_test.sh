#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Installs vmq into a scratch prefix, moves the prefix (the package must be
# relocatable), then builds and runs a C consumer against it three ways:
# find_package, pkg-config, and add_subdirectory of the source tree. Finally
# checks the installed library's exported symbols.
#
#   run_install_test.sh SOURCE_DIR WORK_DIR shared|static INITIAL_CACHE RUN_ON_TARGET [LIBDIR]
#
# Every project is configured with cmake -C INITIAL_CACHE (the outer build's
# compilers, flags and toolchain) and every program runs through
# RUN_ON_TARGET (the outer build's run-on-target), so that a cross build
# tests cross consumers. LIBDIR, if given, is the CMAKE_INSTALL_LIBDIR to
# install into (such as lib/x86_64-linux-gnu). The other tools come from
# CMAKE, CC (and CC_TARGET_OPTION, a cross clang's --target), NM, READELF
# and OBJDUMP; VMQ_TARGET_SYSTEM is Linux or
# Windows, VMQ_CROSS says whether the build is a cross build, and
# VMQ_SYMBOL_PREFIX is the C compiler's prefix on symbol names.
set -euo pipefail

src=$1 work=$2 kind=$3 initial_cache=$4 run_on_target=$5 install_libdir=${6:-}
: "${CMAKE:=cmake}" "${CC:=cc}" "${NM:=nm}" "${READELF:=readelf}" "${OBJDUMP:=objdump}"
: "${VMQ_TARGET_SYSTEM:=Linux}" "${VMQ_CROSS:=FALSE}"
case $kind in
  shared) shared=ON ;;
  static) shared=OFF ;;
  *) echo "kind must be shared or static, not '$kind'" >&2; exit 2 ;;
esac
[ -f "$initial_cache" ] || { echo "no initial cache $initial_cache" >&2; exit 2; }

run_target() { "$run_on_target" "$@"; }

# The caller's parallelism: their CMAKE_BUILD_PARALLEL_LEVEL, never more
# than the machine's cores; one job if they set none, so that ctest -jN
# runs at most N jobs.
cores=$(getconf _NPROCESSORS_ONLN 2> /dev/null || echo 1)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-1}
case $jobs in '' | *[!0-9]* | 0) jobs=1 ;; esac
if [ "$jobs" -gt "$cores" ]; then jobs=$cores; fi

# How a consumer finds the vmq installed under PREFIX: through
# CMAKE_PREFIX_PATH, as the README says; a cross toolchain searches only its
# own root for packages, so there the package directory is named outright.
find_vmq_args() {
  if [ "$VMQ_CROSS" = TRUE ]; then
    printf '%s\n' "-Dvmq_DIR=$(dirname "$(find "$1" -name vmqConfig.cmake -print -quit)")"
  else
    printf '%s\n' "-DCMAKE_PREFIX_PATH=$1"
  fi
}

rm -rf "$work"
mkdir -p "$work"
consumer_src=$src/tests/install/consumer
common=(-C "$initial_cache" --no-warn-unused-cli)

step() { printf '\n== %s\n' "$*"; }

# A consumer must have built against the install under test, not against a
# vmq found elsewhere (one installed system-wide, say): fails unless every
# path to vmq's header or library in FILE lies under DIR.
expect_only_under() { # DIR WHAT FILE
  local dir what=$2 file=$3 found outside
  dir=$(realpath -s -m "$1")
  found=$(grep -oE '[^ :"]*(vmq/cdf/exponential\.h|libvmq[-.a-z0-9]*\.(so|a|dll|dll\.a)[.0-9]*)' "$file" \
    | sort -u || true)
  [ -n "$found" ] || { echo "$what: $file names no vmq header or library" >&2; exit 1; }
  outside=""
  while IFS= read -r path; do
    case $(realpath -s -m "$path") in
      "$dir"/*) ;;
      *) outside+="  $path"$'\n' ;;
    esac
  done <<<"$found"
  if [ -n "$outside" ]; then
    printf '%s: used a vmq from outside %s:\n%s' "$what" "$dir" "$outside" >&2
    exit 1
  fi
}

# The compiler's dependency files of a CMake consumer's build tree.
depfiles_of() { find "$1" -name '*.o.d' -o -name '*.obj.d' | tr '\n' ' '; }

step "build and install vmq ($kind)"
libdir_args=()
if [ -n "$install_libdir" ]; then
  libdir_args=(-DCMAKE_INSTALL_LIBDIR="$install_libdir")
fi
"$CMAKE" -S "$src" -B "$work/vmq-build" "${common[@]}" "${libdir_args[@]}" -DBUILD_SHARED_LIBS=$shared \
  -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF -DCMAKE_INSTALL_PREFIX="$work/staging"
"$CMAKE" --build "$work/vmq-build" --parallel "$jobs"
"$CMAKE" --install "$work/vmq-build"
# The C flags the nested build settled on, for the plain compiler lines.
# (CMake quotes a value that starts or ends with a space.)
c_flags=$(sed -n "s/^CMAKE_C_FLAGS:STRING=//p" "$work/vmq-build/CMakeCache.txt" | sed "s/^'\(.*\)'\$/\1/")
# A cross clang's target (CC_TARGET_OPTION, --target=TRIPLE) comes first,
# as CMake puts it on its own lines.
c_flags="${CC_TARGET_OPTION:+$CC_TARGET_OPTION }$c_flags"
mv "$work/staging" "$work/prefix"  # nothing may point back at the install prefix
prefix=$work/prefix
libdir=$(dirname "$(find "$prefix" -name 'vmq.pc' -print -quit)")/..
if [ -n "$install_libdir" ] && [ ! -d "$prefix/$install_libdir/cmake/vmq" ]; then
  echo "nothing was installed in $install_libdir" >&2
  exit 1
fi
exe=""
# shellcheck disable=SC2054 # one linker option, commas and all
rpath=(-Wl,-rpath,"$libdir")
if [ "$VMQ_TARGET_SYSTEM" = Windows ]; then
  # Windows has no run path: the DLL is found through the search path,
  # here wine's (cmake/toolchains/run-with-wine.sh).
  exe=.exe
  rpath=()
  export VMQ_RUNTIME_PATH=$prefix/bin
fi

# Builds the find_package consumer in $work/NAME with the extra cmake
# arguments, checks that it used the install under test, and runs it.
consume_with_find_package() { # NAME [ARGS...]
  local name=$1 dir=$work/$1
  shift
  "$CMAKE" -S "$consumer_src" -B "$dir" "${common[@]}" "$(find_vmq_args "$prefix")" "$@"
  "$CMAKE" --build "$dir"
  # shellcheck disable=SC2046 # one file per word
  cat $(depfiles_of "$dir") > "$dir.deps"
  expect_only_under "$prefix" "$name consumer, header" "$dir.deps"
  # The link line, with the response files that MinGW builds put it in.
  cat "$dir/CMakeFiles/consumer.dir/link.txt" "$dir"/CMakeFiles/consumer.dir/*.rsp \
    > "$dir.link" 2> /dev/null || true
  expect_only_under "$prefix" "$name consumer, library" "$dir.link"
  run_target "$dir/consumer$exe"
}

# Whether PROGRAM loads vmq's shared library: "shared" or "static".
linked_kind() {
  local dynamic
  if [ "$VMQ_TARGET_SYSTEM" = Windows ]; then
    dynamic=$("$OBJDUMP" -p "$1" | grep 'DLL Name: libvmq' || true)
  else
    dynamic=$("$READELF" -d "$1" | grep 'NEEDED.*libvmq' || true)
  fi
  if [ -n "$dynamic" ]; then echo shared; else echo static; fi
}

step "find_package(vmq CONFIG) consumer"
consume_with_find_package find-package
[ "$(linked_kind "$work/find-package/consumer$exe")" = "$kind" ] \
  || { echo "the find_package consumer did not link the $kind library" >&2; exit 1; }

step "pkg-config consumer (plain compiler line)"
export PKG_CONFIG_PATH=$libdir/pkgconfig
pkg-config --exists --print-errors "vmq >= 1.0"
# Without --static: a static-only install's vmq.pc must link as it is, as
# Meson's dependency(), PKG_CHECK_MODULES and plain Makefiles read it.
flags=$(pkg-config --cflags --libs vmq)
echo "pkg-config flags: $flags"
# The run path, not LD_LIBRARY_PATH, finds the library: an emulator or an
# explicit loader may not pass the environment variable on.
# shellcheck disable=SC2086 # the flags are meant to split into words
# -MD lists the header the compiler read, --trace the libraries the linker
# took: both must be the install's.
"$CC" $c_flags -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/pkg-config-consumer" \
  -MD -MF "$work/pkg-config.deps" "$consumer_src/consumer.c" $flags "${rpath[@]}" \
  -Wl,--trace > "$work/pkg-config.link"
expect_only_under "$prefix" "pkg-config consumer, header" "$work/pkg-config.deps"
expect_only_under "$prefix" "pkg-config consumer, library" "$work/pkg-config.link"
run_target "$work/pkg-config-consumer$exe"

step "add_subdirectory(vmq) consumer"
"$CMAKE" -S "$consumer_src" -B "$work/subdirectory" "${common[@]}" -DBUILD_SHARED_LIBS=$shared \
  -DVMQ_SOURCE_DIR="$src"
"$CMAKE" --build "$work/subdirectory"
# shellcheck disable=SC2046 # one file per word
cat $(depfiles_of "$work/subdirectory/CMakeFiles") > "$work/subdirectory.deps"
expect_only_under "$work/subdirectory" "add_subdirectory consumer, header" "$work/subdirectory.deps"
if [ "$VMQ_TARGET_SYSTEM" = Windows ] && [ "$kind" = shared ]; then
  VMQ_RUNTIME_PATH=$(dirname "$(find "$work/subdirectory" -name 'libvmq-*.dll' -print -quit)")
fi
run_target "$work/subdirectory/consumer$exe"

if [ "$kind" = shared ]; then
  # The README's FetchContent lines, from a tarball of the sources such as
  # the release's, checked by its SHA-256.
  step "FetchContent consumer (a tarball, URL_HASH)"
  (cd "$src" && "$CMAKE" -E tar cJf "$work/vmq-fetch.tar.xz" --format=gnutar -- \
    CMakeLists.txt LICENSE cmake cdf docs/man)
  sha256=$("$CMAKE" -E sha256sum "$work/vmq-fetch.tar.xz" | cut -d' ' -f1)
  "$CMAKE" -S "$consumer_src" -B "$work/fetch" "${common[@]}" -DBUILD_SHARED_LIBS=$shared \
    -DVMQ_TARBALL="$work/vmq-fetch.tar.xz" -DVMQ_TARBALL_SHA256="$sha256"
  "$CMAKE" --build "$work/fetch" --parallel "$jobs"
  if [ "$VMQ_TARGET_SYSTEM" = Windows ]; then
    VMQ_RUNTIME_PATH=$(dirname "$(find "$work/fetch" -name 'libvmq-*.dll' -print -quit)") \
      run_target "$work/fetch/consumer$exe"
  else
    run_target "$work/fetch/consumer$exe"
  fi
fi

if [ "$kind" = shared ] && [ "$VMQ_TARGET_SYSTEM" = Linux ]; then
  # The README's cross consumer: vmq installed under /usr in a sysroot, as a
  # distribution's package is (no relocatable vmq.pc), found by pkg-config
  # with PKG_CONFIG_SYSROOT_DIR, which puts the sysroot before its paths.
  step "a consumer of vmq in a sysroot (PKG_CONFIG_SYSROOT_DIR)"
  sysroot=$work/sysroot
  "$CMAKE" -S "$src" -B "$work/vmq-build-sysroot" "${common[@]}" -DBUILD_SHARED_LIBS=ON \
    -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_INSTALL_LIBDIR=lib -DVMQ_PKGCONFIG_RELOCATABLE=OFF
  "$CMAKE" --build "$work/vmq-build-sysroot" --parallel "$jobs"
  DESTDIR=$sysroot "$CMAKE" --install "$work/vmq-build-sysroot" > /dev/null
  flags=$(PKG_CONFIG_PATH='' PKG_CONFIG_SYSROOT_DIR=$sysroot PKG_CONFIG_LIBDIR=$sysroot/usr/lib/pkgconfig \
    pkg-config --cflags --libs vmq)
  echo "pkg-config flags: $flags"
  # shellcheck disable=SC2086 # the flags are meant to split into words
  "$CC" $c_flags -o "$work/sysroot-consumer" -MD -MF "$work/sysroot.deps" "$consumer_src/consumer.c" \
    $flags -Wl,-rpath,"$sysroot/usr/lib" -Wl,--trace > "$work/sysroot.link"
  expect_only_under "$sysroot" "sysroot consumer, header" "$work/sysroot.deps"
  expect_only_under "$sysroot" "sysroot consumer, library" "$work/sysroot.link"
  run_target "$work/sysroot-consumer"
fi

if [ "$kind" = static ]; then
  step "a shared object linked from the static archive does not re-export it"
  if [ "$VMQ_TARGET_SYSTEM" = Windows ]; then
    # shellcheck disable=SC2086 # the flags are meant to split into words
    "$CC" $c_flags -shared -I"$prefix/include" -o "$work/plugin.dll" \
      "$src/tests/install/plugin/plugin.c" -Wl,--exclude-libs,libvmq.a "$libdir/libvmq.a"
    # The names of the DLL's export table, not objdump's whole text, which
    # also names the file and its path.
    exports=$("$OBJDUMP" -p "$work/plugin.dll" | awk '
      /\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
      table && /^[ \t]*\[/ { print $NF; next }
      table { table = 0 }')
  else
    # shellcheck disable=SC2086 # the flags are meant to split into words
    "$CC" $c_flags -shared -fPIC -I"$prefix/include" -o "$work/libplugin.so" \
      "$src/tests/install/plugin/plugin.c" "$libdir/libvmq.a" -lm
    exports=$("$NM" -D --defined-only "$work/libplugin.so")
  fi
  grep -q plugin_median_check <<<"$exports" || { echo "the plugin exports nothing" >&2; exit 1; }
  if grep vmq_ <<<"$exports"; then
    echo "a shared object linked from libvmq.a re-exports the functions above" >&2
    exit 1
  fi
fi

if [ "$kind" = static ]; then
  # As Debian's libvmq-dev has them: the static library, then the shared
  # one, in one prefix. vmq::vmq is then the shared one, the static one on
  # request, and each kind has its own target.
  step "the shared library installed beside the static one"
  "$CMAKE" -S "$src" -B "$work/vmq-build-shared" "${common[@]}" "${libdir_args[@]}" \
    -DBUILD_SHARED_LIBS=ON -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix"
  "$CMAKE" --build "$work/vmq-build-shared" --parallel "$jobs"
  "$CMAKE" --install "$work/vmq-build-shared" > /dev/null
  if [ "$VMQ_TARGET_SYSTEM" = Windows ]; then
    export VMQ_RUNTIME_PATH=$prefix/bin
  fi
  for request in "default shared" "-Dvmq_USE_STATIC_LIBS=ON static" \
    "-DVMQ_CONSUMER_TARGET=vmq::vmq_static static" "-DVMQ_CONSUMER_TARGET=vmq::vmq_shared shared"; do
    args=() want=${request##* } option=${request% *}
    [ "$option" = default ] || args=("$option")
    name=both-$(tr -c 'a-zA-Z0-9\n' '-' <<<"$option")
    consume_with_find_package "$name" "${args[@]}"
    got=$(linked_kind "$work/$name/consumer$exe")
    echo "$option: linked the $got library"
    [ "$got" = "$want" ] || { echo "$option: want the $want library" >&2; exit 1; }
  done
  # The README's static line where both kinds are installed: pkg-config
  # names the shared library (--static only adds -lm), so the archive is
  # named outright.
  if [ "$VMQ_TARGET_SYSTEM" = Linux ]; then
    step "the static library by name, beside the shared one"
    # shellcheck disable=SC2046,SC2086 # the flags are meant to split into words
    "$CC" $c_flags -o "$work/static-by-name" "$consumer_src/consumer.c" \
      $(pkg-config --cflags vmq) -L"$(pkg-config --variable=libdir vmq)" -l:libvmq.a -lm
    [ "$(linked_kind "$work/static-by-name")" = static ] \
      || { echo "-l:libvmq.a did not link the static library" >&2; exit 1; }
    run_target "$work/static-by-name"
  fi
fi

step "exported symbols of the installed library"
if [ "$VMQ_TARGET_SYSTEM" = Windows ]; then
  if [ "$kind" = static ]; then
    abi=(-DLIBRARY="$libdir/libvmq.a")
  else
    abi=(-DLIBRARY="$(find "$prefix/bin" -name 'libvmq-*.dll' -print -quit)"
      -DIMPORT_LIBRARY="$libdir/libvmq.dll.a")
  fi
  "$CMAKE" "${abi[@]}" -DKIND="$kind" -DNM="$NM" -DOBJDUMP="$OBJDUMP" \
    -DSYMBOL_PREFIX="${VMQ_SYMBOL_PREFIX:-}" -P "$src/tests/abi/check_windows_abi.cmake"
else
  if [ "$kind" = static ]; then
    library=$libdir/libvmq.a
  else
    library=$libdir/libvmq.so.1
  fi
  "$CMAKE" -DLIBRARY="$library" -DKIND="$kind" -DNM="$NM" -DREADELF="$READELF" \
    -DSONAME=libvmq.so.1 -DCC="$CC" -P "$src/tests/abi/check_library_abi.cmake"
fi
echo "install test ($kind): passed"
