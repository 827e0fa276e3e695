# SPDX-License-Identifier: MIT
#
# Fails unless the built library exports exactly the two functions.
#
#   cmake -DLIBRARY=path -DKIND=shared|static -DNM=nm -DREADELF=readelf
#         [-DSONAME=libvmq.so.1] -P check_library_abi.cmake
#
# shared: the dynamic symbol table defines the two functions under one
#         version node (plus that node's own absolute entry), SONAME is
#         right, and NEEDED lists nothing beyond libm and libc.
# static: the archive's objects define the two functions as their only
#         global symbols, leaving aside hidden helpers the compiler adds
#         (__x86.get_pc_thunk.* on 32-bit x86), which no other object sees.

cmake_minimum_required(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/abi_tools.cmake")
abi_require(check_library_abi LIBRARY KIND NM)
set(errors "")

if(KIND STREQUAL "shared")
  run_tool(nm_out ${NM} -D --defined-only "${LIBRARY}")
  defined_symbols(symbols "${nm_out}")
  # GNU nm shows the version node's entry as "VMQ_1", llvm-nm as "VMQ_1@@VMQ_1".
  list(TRANSFORM symbols REPLACE "^A VMQ_1@@VMQ_1$" "A VMQ_1")
  set(expected "A VMQ_1" "T vmq_cdf_exponential_P@@VMQ_1" "T vmq_cdf_exponential_Q@@VMQ_1")
  if(NOT symbols STREQUAL expected)
    string(APPEND errors "dynamic symbols are [${symbols}], expected [${expected}]\n")
  endif()

  abi_require(check_library_abi READELF)
  run_tool(dyn_out ${READELF} -d "${LIBRARY}")
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed_entries "${dyn_out}")
  foreach(entry IN LISTS needed_entries)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" lib "${entry}")
    if(NOT lib MATCHES "^lib(m|c)\\.so\\.[0-9]+$")
      string(APPEND errors "unexpected NEEDED entry: ${lib}\n")
    endif()
  endforeach()
  if(DEFINED SONAME AND NOT dyn_out MATCHES "\\(SONAME\\)[^[]*\\[${SONAME}\\]")
    string(APPEND errors "SONAME is not ${SONAME}\n")
  endif()
elseif(KIND STREQUAL "static")
  abi_require(check_library_abi READELF)
  # "Num: Value Size Type Bind Vis Ndx Name" rows of every member.
  run_tool(sym_out ${READELF} -s -W "${LIBRARY}")
  string(REPLACE "\n" ";" lines "${sym_out}")
  set(symbols "")
  foreach(line IN LISTS lines)
    # ppc64 adds "[<localentry>: 8]" after the visibility.
    if(line MATCHES "^ *[0-9]+: +[0-9a-fA-F]+ +[0-9]+ +([A-Z]+) +(GLOBAL|WEAK) +([A-Z]+)( +\\[[^]]*\\])? +([A-Z0-9]+) +([^ ]+)$")
      set(type "${CMAKE_MATCH_1}")
      set(visibility "${CMAKE_MATCH_3}")
      set(section "${CMAKE_MATCH_5}")
      set(name "${CMAKE_MATCH_6}")
      if(NOT section STREQUAL "UND" AND (name MATCHES "^vmq_" OR NOT visibility STREQUAL "HIDDEN"))
        list(APPEND symbols "${type} ${name}")
      endif()
    endif()
  endforeach()
  list(SORT symbols)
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
