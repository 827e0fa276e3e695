#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The README's "Calling vmq from other languages", tried: builds and
# installs vmq into a scratch prefix, then runs each example of
# examples/languages with Debian's own toolchains (Python's ctypes, R
# through its .C shim, Rust, Go through cgo, Node.js through koffi from the
# npm registry), and fails unless each prints what the C library gives,
# bit for bit.
#
#   .ci/languages.sh
#
# Needs: cmake, make, g++, pkgconf, python3, r-base-core, rustc, golang-go,
# nodejs, npm (.ci/run languages installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
examples=$root/examples/languages

cmake -S "$root" -B "$work/build" -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF > /dev/null
cmake --build "$work/build" > /dev/null
cmake --install "$work/build" --prefix "$work/prefix" > /dev/null
prefix=$work/prefix
lib=$prefix/lib
export LD_LIBRARY_PATH=$lib PKG_CONFIG_PATH=$lib/pkgconfig

# What C gives, to compare with: the shortest decimals that read back as
# the same doubles.
cat > "$work/reference.c" << 'C'
#include <stdio.h>
#include <vmq/cdf/exponential.h>
int main(void) {
  printf("%a %a\n", vmq_cdf_exponential_P(1.5, 2.0), vmq_cdf_exponential_Q(1.5, 2.0));
  return 0;
}
C
cc -I"$prefix/include" "$work/reference.c" -L"$lib" -lvmq -o "$work/reference"
read -r want_P want_Q < <("$work/reference")

# check NAME OUTPUT: OUTPUT's "P(1.5, 2) = p" and "Q(1.5, 2) = q" lines must
# read back as C's doubles.
check() {
  printf '%s\n%s\n' "== $1" "$2"
  python3 - "$want_P" "$want_Q" "$2" << 'PY'
import re, sys
want = [float.fromhex(sys.argv[1]), float.fromhex(sys.argv[2])]
got = [float(m) for m in re.findall(r"^[PQ]\(1\.5, 2\) = (\S+)$", sys.argv[3], re.M)]
if got != want:
    sys.exit("the output is not C's %r" % want)
PY
}

check python "$(python3 "$examples/python_ctypes.py" "$lib/libvmq.so.1")"

cp "$examples/vmq_r.c" "$examples/example.R" "$work/"
# shellcheck disable=SC2046 # the flags are meant to split into words
(cd "$work" && PKG_CPPFLAGS="$(pkg-config --cflags vmq)" R CMD SHLIB vmq_r.c $(pkg-config --libs vmq) \
  > /dev/null)
check R "$(cd "$work" && Rscript example.R)"

rustc "$examples/example.rs" -L "$lib" -l vmq -o "$work/example_rs"
check rust "$("$work/example_rs")"

cp "$examples/example.go" "$work/"
check go "$(cd "$work" && GOCACHE=$work/go-cache GOPATH=$work/go GOFLAGS=-mod=mod go run example.go)"

cp "$examples/example.mjs" "$work/"
(cd "$work" && npm install --silent --no-audit --no-fund --no-save koffi@2 > /dev/null)
check node "$(cd "$work" && node example.mjs "$lib/libvmq.so.1")"
echo "languages: Python, R, Rust, Go and Node.js each give what C gives"
