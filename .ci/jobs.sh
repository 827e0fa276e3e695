# SPDX-License-Identifier: MIT
# shellcheck shell=bash
#
# Sourced by the CI scripts: how many jobs a build or a test run may use.
# The caller's CMAKE_BUILD_PARALLEL_LEVEL, or every core if they set none,
# and never more cores than the machine has.
ci_jobs() {
  local cores level
  cores=$(nproc)
  level=${CMAKE_BUILD_PARALLEL_LEVEL:-$cores}
  case $level in
    '' | *[!0-9]* | 0) level=$cores ;;
  esac
  if [ "$level" -gt "$cores" ]; then level=$cores; fi
  echo "$level"
}
