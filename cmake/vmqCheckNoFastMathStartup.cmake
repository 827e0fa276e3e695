# SPDX-License-Identifier: MIT
#
# Fails the build when the linked shared library carries the compiler's
# fast-math start-up code (crtfastmath.o): loading such a library sets
# flush-to-zero and denormals-are-zero for every thread of the process
# that loads it.
#
#   cmake -DLIBRARY=libvmq.so -DNM=nm -P vmqCheckNoFastMathStartup.cmake

execute_process(COMMAND "${NM}" "${LIBRARY}" OUTPUT_VARIABLE symbols
  ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vmq: '${NM} ${LIBRARY}' failed (${rc}): ${err}")
endif()
# Its constructor is set_fast_math on x86 and aarch64, __arm_set_fast_math
# on 32-bit Arm.
if(symbols MATCHES "[ \t](__arm_)?set_fast_math(_sse)?\n")
  message(FATAL_ERROR "vmq: ${LIBRARY} was linked with the compiler's fast-math start-up "
    "code, which changes the floating-point mode of any process that loads it. "
    "Remove -Ofast (or -ffast-math) from the link flags (CFLAGS, CXXFLAGS, LDFLAGS).")
endif()
