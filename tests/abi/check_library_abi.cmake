# SPDX-License-Identifier: MIT
#
# Fails unless the built library exports exactly the two functions.
#
#   cmake -DLIBRARY=path -DKIND=shared|static -DNM=nm -DREADELF=readelf
#         [-DSONAME=libvmq.so.1] [-DCC=compiler] -P check_library_abi.cmake
#
# shared: the dynamic symbol table defines the two functions under one
#         version node (plus that node's own absolute entry), SONAME is
#         right, and NEEDED lists nothing beyond libm and libc, as CC's
#         C library names them (without CC: libm.so* and libc.so*).
# static: the archive's objects define the two functions as their only
#         global symbols, leaving aside hidden helpers the compiler adds
#         (__x86.get_pc_thunk.* on 32-bit x86), which no other object sees.

cmake_minimum_required(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/abi_tools.cmake")
abi_require(check_library_abi LIBRARY KIND NM)
set(errors "")

if(KIND STREQUAL "shared")
  abi_require(check_library_abi READELF)
  run_tool(sym_out ${READELF} --dyn-syms -W "${LIBRARY}")
  global_symbols(symbols "${sym_out}" "^$")
  # Some readelf versions show the version node's own entry as VMQ_1@@VMQ_1.
  list(TRANSFORM symbols REPLACE "^OBJECT VMQ_1@@VMQ_1$" "OBJECT VMQ_1")
  set(expected "FUNC vmq_cdf_exponential_P@@VMQ_1" "FUNC vmq_cdf_exponential_Q@@VMQ_1" "OBJECT VMQ_1")
  if(NOT symbols STREQUAL expected)
    string(APPEND errors "dynamic symbols are [${symbols}], expected [${expected}]\n")
  endif()

  # NEEDED may name only what the toolchain's own libm and libc are called
  # (libm.so.6 and libc.so.6 with glibc, libc.so.6.1 on alpha, one libc.so
  # with musl): a probe linked here with -lm and -lc says.
  run_tool(dyn_out ${READELF} -d "${LIBRARY}")
  set(allowed "")
  if(DEFINED CC)
    # Beside the library: tests that check different libraries run at once.
    set(probe "${LIBRARY}.needed-probe")
    file(MAKE_DIRECTORY "${probe}")
    file(WRITE "${probe}/probe.c" "#include <math.h>\ndouble p(double x);\n"
      "double p(double x) { return exp(x) + expm1(x); }\n")
    run_tool(out ${CC} -shared -fPIC -o "${probe}/libprobe.so" "${probe}/probe.c"
      -Wl,--no-as-needed -lm -lc)
    run_tool(probe_dyn ${READELF} -d "${probe}/libprobe.so")
    string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" probe_needed "${probe_dyn}")
    foreach(entry IN LISTS probe_needed)
      string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" lib "${entry}")
      list(APPEND allowed "${lib}")
    endforeach()
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed_entries "${dyn_out}")
  foreach(entry IN LISTS needed_entries)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" lib "${entry}")
    if(allowed AND NOT lib IN_LIST allowed)
      string(APPEND errors "unexpected NEEDED entry: ${lib} (the toolchain's libm and libc: ${allowed})\n")
    elseif(NOT allowed AND NOT lib MATCHES "^lib(m|c)\\.so")
      string(APPEND errors "unexpected NEEDED entry: ${lib}\n")
    endif()
  endforeach()
  if(DEFINED SONAME AND NOT dyn_out MATCHES "\\(SONAME\\)[^[]*\\[${SONAME}\\]")
    string(APPEND errors "SONAME is not ${SONAME}\n")
  endif()
elseif(KIND STREQUAL "static")
  abi_require(check_library_abi READELF)
  run_tool(sym_out ${READELF} -s -W "${LIBRARY}")
  global_symbols(symbols "${sym_out}" "^vmq_")
  set(expected "FUNC vmq_cdf_exponential_P" "FUNC vmq_cdf_exponential_Q")
  if(NOT symbols STREQUAL expected)
    string(APPEND errors "global symbols are [${symbols}], expected [${expected}]\n")
  endif()
else()
  message(FATAL_ERROR "check_library_abi: KIND must be shared or static, not '${KIND}'")
endif()

if(errors)
  message(FATAL_ERROR "check_library_abi: ${LIBRARY}\n${errors}")
endif()
message(STATUS "${LIBRARY}: exports exactly vmq_cdf_exponential_P and vmq_cdf_exponential_Q")
