# SPDX-License-Identifier: MIT
#
# Alpha (Debian port), run under qemu-alpha-static.

set(VMQ_TARGET alpha)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
