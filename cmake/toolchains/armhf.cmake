# SPDX-License-Identifier: MIT
#
# 32-bit Arm, hard float (Debian armhf), run under qemu-arm-static.

set(VMQ_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VMQ_QEMU_ARCH arm)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
