#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The caller's hardening choices win: configures vmq with
# CXXFLAGS="-D_FORTIFY_SOURCE=3 -fstack-protector-all" and checks that the
# library's compile line carries them unchanged and that they are the ones
# in force: no project default (_FORTIFY_SOURCE=2, -fstack-protector-strong)
# comes after them or replaces them.
#
#   check_caller_flags.sh SOURCE_DIR WORK_DIR
set -euo pipefail

src=$1 work=$2
# shellcheck source-path=SCRIPTDIR source=../support/nested_build.sh
. "$src/tests/support/nested_build.sh"
rm -rf "$work"
caller="-D_FORTIFY_SOURCE=3 -fstack-protector-all"
"$CMAKE" -S "$src" -B "$work" "${nested_args[@]}" "-DCMAKE_CXX_FLAGS=${VMQ_CXX_FLAGS:-} $caller" \
  -DVMQ_BUILD_TESTS=OFF -DVMQ_BUILD_EXAMPLES=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > /dev/null
command=$(grep -o '"command": "[^"]*cdf/exponential.cpp"' "$work/compile_commands.json")
echo "$command"
fail() { echo "caller flags: $*" >&2; exit 1; }
grep -qF -- "$caller" <<<"$command" || fail "the caller's flags did not arrive unchanged"
# The last of each kind of option is the one in force; the outer build's
# own flags (a distribution's, say) may come before the caller's.
protector="" fortify=""
for word in $command; do
  case $word in
    -fstack-protector* | -fno-stack-protector) protector=$word ;;
    -D_FORTIFY_SOURCE=*) fortify=${word#-D_FORTIFY_SOURCE=} ;;
    -U_FORTIFY_SOURCE) fortify="" ;;
  esac
done
[ "$protector" = -fstack-protector-all ] || fail "the stack protector in force is '$protector'"
[ "$fortify" = 3 ] || fail "_FORTIFY_SOURCE in force is '$fortify'"
echo "caller flags: honoured ($protector, _FORTIFY_SOURCE=$fortify)"
