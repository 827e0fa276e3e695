# SPDX-License-Identifier: MIT
#
# 32-bit POWER, big-endian (Debian port powerpc), run under qemu-ppc-static.

set(VMQ_TARGET powerpc)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
