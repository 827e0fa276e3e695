# SPDX-License-Identifier: MIT
#
# 32-bit little-endian MIPS (Debian mipsel), run under qemu-mipsel-static.

set(VMQ_TARGET mipsel)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
