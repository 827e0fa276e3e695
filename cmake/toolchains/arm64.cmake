# SPDX-License-Identifier: MIT
#
# 64-bit Arm (Debian arm64), run under qemu-aarch64-static.

set(VMQ_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VMQ_QEMU_ARCH aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
