# SPDX-License-Identifier: MIT
#
# Motorola 68k (Debian port). The library refuses to configure for it: the
# FPU keeps an extended exponent range, so a quotient in the subnormal range
# would be rounded twice (cmake/vmqCompilerFlags.cmake says more). The
# matrix checks that it refuses.

set(VMQ_TARGET m68k)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
