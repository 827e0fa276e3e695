# SPDX-License-Identifier: MIT
#
# 64-bit little-endian MIPS (Debian mips64el), run under qemu-mips64el-static
# on Debian's baseline CPU: qemu's default one drops floating-point flag bits
# that a program writes.

set(VMQ_TRIPLE mips64el-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(VMQ_QEMU_ARCH mips64el)
set(VMQ_QEMU_CPU MIPS64R2-generic)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
