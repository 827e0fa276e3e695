# SPDX-License-Identifier: MIT
#
# 64-bit little-endian MIPS (Debian mips64el), run under qemu-mips64el-static
# on Debian's baseline CPU: qemu's default one drops floating-point flag bits
# that a program writes.

set(VMQ_TARGET mips64el)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
