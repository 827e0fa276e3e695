# SPDX-License-Identifier: MIT
#
# 32-bit Arm, hard float (Debian armhf), run under qemu-arm-static.

set(VMQ_TARGET armhf)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
