# SPDX-License-Identifier: MIT
#
# PA-RISC (Debian port hppa), run under qemu-hppa-static.

set(VMQ_TARGET hppa)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
