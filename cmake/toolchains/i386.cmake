# SPDX-License-Identifier: MIT
#
# 32-bit x86 (Debian i386) with i686-linux-gnu-g++, run natively on x86-64
# through the cross root's loader (qemu-user's i386 emulation hangs on threaded
# programs).

set(VMQ_TARGET i386)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
