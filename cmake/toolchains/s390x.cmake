# SPDX-License-Identifier: MIT
#
# IBM Z, big-endian (Debian s390x), run under qemu-s390x-static.

set(VMQ_TARGET s390x)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
