# SPDX-License-Identifier: MIT
#
# 64-bit POWER, little-endian (Debian ppc64el), run under qemu-ppc64le-static.

set(VMQ_TRIPLE powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(VMQ_QEMU_ARCH ppc64le)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
