# SPDX-License-Identifier: MIT
#
# 64-bit POWER, little-endian (Debian ppc64el), run under qemu-ppc64le-static.

set(VMQ_TARGET ppc64el)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
