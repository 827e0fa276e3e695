# SPDX-License-Identifier: MIT
# shellcheck shell=sh
#
# Sourced by the autopkgtest scripts: the consumer's source, a scratch
# directory, and which kind of vmq library a program loads.

set -eu
# shellcheck disable=SC2034 # read by the scripts that source this
consumer=$PWD/tests/install/consumer/consumer.c
work=${AUTOPKGTEST_TMP:-$(mktemp -d)}
cd "$work"

# Fails unless PROGRAM loads libvmq.so.1 (shared) or does not (static).
expect_linked() { # PROGRAM shared|static
  if readelf -d "$1" | grep -q 'NEEDED.*libvmq\.so\.1'; then got=shared; else got=static; fi
  [ "$got" = "$2" ] || { echo "$1 links the $got library, not the $2 one" >&2; exit 1; }
  echo "$1: the $2 library, as asked"
}
