# SPDX-License-Identifier: MIT
#
# 32-bit little-endian MIPS (Debian mipsel), run under qemu-mipsel-static.

set(VMQ_TRIPLE mipsel-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(VMQ_QEMU_ARCH mipsel)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
