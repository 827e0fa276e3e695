# SPDX-License-Identifier: MIT
#
# 32-bit Windows (x86, SSE2) with MinGW-w64, run under wine's 32-bit side
# (wine32:i386, in the same wine prefix as 64-bit programs).

set(VMQ_TARGET windows-i686)
include("${CMAKE_CURRENT_LIST_DIR}/mingw.cmake")
