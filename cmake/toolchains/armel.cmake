# SPDX-License-Identifier: MIT
#
# 32-bit Arm, soft-float EABI (Debian armel), run under qemu-arm-static.
# Its division is done in software: it raises no floating-point flags and
# rounds to nearest whatever the mode, as the suite knows.

set(VMQ_TARGET armel)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
