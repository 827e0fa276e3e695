# SPDX-License-Identifier: MIT
#
# 64-bit RISC-V (Debian riscv64), run under qemu-riscv64-static.

set(VMQ_TRIPLE riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(VMQ_QEMU_ARCH riscv64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
