# SPDX-License-Identifier: MIT
#
# SuperH SH-4 (Debian port sh4). Built only: Debian 12's qemu-sh4-static
# crashes on a plain hello world, so nothing runs here. Its fenv.h has only
# two rounding modes.

set(VMQ_TARGET sh4)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
