#!/bin/sh
# SPDX-License-Identifier: MIT
#
#   run-with-wine.sh TRIPLE PROGRAM [ARGUMENT...]
#
# Runs a Windows program under wine, with the runtime DLLs of TRIPLE's
# MinGW-w64 compiler (e.g. x86_64-w64-mingw32) and the directories in
# VMQ_RUNTIME_PATH (:-separated, e.g. an installed bin/) on its DLL search
# path, and wine's own messages silenced.
set -eu
triple=$1
shift
gcc_dir=$(dirname "$("$triple-g++-posix" -print-libgcc-file-name)")
path="$gcc_dir;/usr/$triple/lib"
if [ -n "${VMQ_RUNTIME_PATH:-}" ]; then
  path="$path;$(printf '%s' "$VMQ_RUNTIME_PATH" | tr ':' ';')"
fi
export WINEPATH="$path${WINEPATH:+;$WINEPATH}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# One prefix per target: a 32-bit target gets a 32-bit prefix, which needs
# only wine32, and a 64-bit prefix made before wine32 was installed cannot
# run 32-bit programs.
: "${WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/vmq-wine-$triple}"
# Debian's wine command runs wine32's loader whenever wine32 is installed,
# and that loader cannot start a 64-bit program (nor make a 64-bit prefix):
# wine64's loader runs those.
wine=wine
case $triple in
  i686-*) export WINEARCH=win32 ;;
  x86_64-*) [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64 ;;
esac
export WINEPREFIX
# The first run creates the wine prefix; tests run in parallel, so one of
# them does it, under a lock, and the others wait.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # shellcheck disable=SC2016 # expanded by the inner shell, under the lock
  flock "$WINEPREFIX/.init-lock" sh -c \
    '[ -f "$WINEPREFIX/system.reg" ] || { "$1" wineboot --init && wineserver --wait; }' sh "$wine" \
    > /dev/null 2>&1
fi
# Tests start many short programs at once. With its default persistence of
# a few seconds, the wineserver can exit just as another program connects,
# which then fails ("wine client error: recvmsg: Connection reset by
# peer"), most often on a busy machine. Keep one alive until 60 s after the
# last program; if one is already running, this does nothing.
wineserver -p60 > /dev/null 2>&1 || true
exec "$wine" "$@"
