# SPDX-License-Identifier: MIT
#
# 64-bit POWER, big-endian, ELFv1 (Debian port ppc64), run under
# qemu-ppc64-static. Its exported functions are function descriptors in .opd.

set(VMQ_TARGET ppc64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
