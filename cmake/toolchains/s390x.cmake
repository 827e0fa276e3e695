# SPDX-License-Identifier: MIT
#
# IBM Z, big-endian (Debian s390x), run under qemu-s390x-static.

set(VMQ_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VMQ_QEMU_ARCH s390x)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
