# SPDX-License-Identifier: MIT
#
# 32-bit x86 (Debian i386) with i686-linux-gnu-g++; runs natively on x86-64.

set(VMQ_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VMQ_NATIVE_LOADER ld-linux.so.2)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
