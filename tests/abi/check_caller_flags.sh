#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The caller's hardening choices win: configures vmq with
# CXXFLAGS="-D_FORTIFY_SOURCE=3 -fstack-protector-all" and checks that the
# library's compile line carries exactly those, not the project's defaults
# (_FORTIFY_SOURCE=2, -fstack-protector-strong) after or instead of them.
#
#   check_caller_flags.sh SOURCE_DIR WORK_DIR
set -euo pipefail

src=$1 work=$2
# shellcheck source=../support/nested_build.sh
. "$src/tests/support/nested_build.sh"
rm -rf "$work"
caller="-D_FORTIFY_SOURCE=3 -fstack-protector-all"
"$CMAKE" -S "$src" -B "$work" "${nested_args[@]}" "-DCMAKE_CXX_FLAGS=${VMQ_CXX_FLAGS:-} $caller" \
  -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > /dev/null
command=$(grep -o '"command": "[^"]*cdf/exponential.cpp"' "$work/compile_commands.json")
echo "$command"
fail() { echo "caller flags: $*" >&2; exit 1; }
grep -qF -- "$caller" <<<"$command" || fail "the caller's flags did not arrive unchanged"
if grep -qE -- '-D_FORTIFY_SOURCE=2|-U_FORTIFY_SOURCE|-fstack-protector-strong|-fno-stack-protector' \
  <<<"$command"; then
  fail "the project lowered or replaced the caller's choice"
fi
echo "caller flags: honoured"
