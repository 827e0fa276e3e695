# SPDX-License-Identifier: MIT
#
# Fails unless the built Windows library exports exactly the two functions.
#
#   cmake -DLIBRARY=path -DKIND=shared|static -DNM=nm -DOBJDUMP=objdump
#         [-DIMPORT_LIBRARY=libvmq.dll.a] [-DSYMBOL_PREFIX=_] -P check_windows_abi.cmake
#
# SYMBOL_PREFIX is the C compiler's prefix on symbol names: "_" on 32-bit
# x86 (cdecl), empty on x86-64. A DLL's export table has the plain names.
#
# shared: the DLL's export table names the two functions and nothing else,
#         its import table names only system DLLs (no C++ or compiler
#         runtime), and the import library defines exactly the two
#         functions' entry points and their __imp_ pointers.
# static: the archive defines the two functions as its only global symbols.

cmake_minimum_required(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/abi_tools.cmake")
abi_require(check_windows_abi LIBRARY KIND NM)
set(errors "")
set(p "${SYMBOL_PREFIX}")

# Global symbols that nm lists as defined in FILE, "TYPE NAME", sorted.
function(defined_globals out file)
  run_tool(nm_out ${NM} -g --defined-only "${file}")
  defined_symbols(symbols "${nm_out}")
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

if(KIND STREQUAL "shared")
  run_tool(pe ${OBJDUMP} -p "${LIBRARY}")
  # "[Ordinal/Name Pointer] Table" rows: "[   0] +base[   1] 0000 name".
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" table "${pe}")
  string(REGEX MATCHALL "[^ \t\n]+\n" names "${CMAKE_MATCH_1}")
  list(TRANSFORM names STRIP)
  list(SORT names)
  set(expected vmq_cdf_exponential_P vmq_cdf_exponential_Q)
  if(NOT names STREQUAL expected)
    string(APPEND errors "exports are [${names}], expected [${expected}]\n")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${pe}")
  list(TRANSFORM imports REPLACE "DLL Name: " "")
  foreach(dll IN LISTS imports)
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
      string(APPEND errors "imports ${dll}, which is not a system DLL\n")
    endif()
  endforeach()
  if(DEFINED IMPORT_LIBRARY)
    defined_globals(symbols "${IMPORT_LIBRARY}")
    set(expected "I __imp_${p}vmq_cdf_exponential_P" "I __imp_${p}vmq_cdf_exponential_Q"
      "T ${p}vmq_cdf_exponential_P" "T ${p}vmq_cdf_exponential_Q")
    # The import descriptor and the DLL's name symbols belong to every
    # import library; what names a function must be ours.
    list(FILTER symbols INCLUDE REGEX "vmq_cdf|exponential")
    if(NOT symbols STREQUAL expected)
      string(APPEND errors "the import library defines [${symbols}], expected [${expected}]\n")
    endif()
  endif()
  set(summary "exports [${names}], imports [${imports}]")
elseif(KIND STREQUAL "static")
  defined_globals(symbols "${LIBRARY}")
  set(expected "T ${p}vmq_cdf_exponential_P" "T ${p}vmq_cdf_exponential_Q")
  if(NOT symbols STREQUAL expected)
    string(APPEND errors "global symbols are [${symbols}], expected [${expected}]\n")
  endif()
  set(summary "defines [${symbols}]")
else()
  message(FATAL_ERROR "check_windows_abi: KIND must be shared or static, not '${KIND}'")
endif()

if(errors)
  message(FATAL_ERROR "check_windows_abi: ${LIBRARY}\n${errors}")
endif()
message(STATUS "${LIBRARY}: ${summary}")
