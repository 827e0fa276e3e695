# SPDX-License-Identifier: MIT
#
# 64-bit RISC-V (Debian riscv64), run under qemu-riscv64-static.

set(VMQ_TARGET riscv64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
