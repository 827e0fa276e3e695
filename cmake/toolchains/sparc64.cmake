# SPDX-License-Identifier: MIT
#
# 64-bit SPARC (Debian port sparc64), run under qemu-sparc64-static.

set(VMQ_TARGET sparc64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
