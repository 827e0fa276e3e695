# SPDX-License-Identifier: MIT
#
# 64-bit Arm (Debian arm64), run under qemu-aarch64-static.

set(VMQ_TARGET arm64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
