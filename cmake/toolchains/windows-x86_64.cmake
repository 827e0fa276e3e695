# SPDX-License-Identifier: MIT
#
# 64-bit Windows with MinGW-w64, run under wine64.

set(VMQ_TARGET windows-x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw.cmake")
