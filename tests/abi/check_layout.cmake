# SPDX-License-Identifier: MIT
#
# Fails unless, in the built library's x86 code, the ordinary path of each
# function (x >= 0: the quotient and the call of expm1 or exp) is the
# fall-through from its entry: read in order from the entry, the code must
# reach its call before any return or jump within the function. Its call is
# a call (other than of the 32-bit PC thunk, which returns at once, or of
# the function's own next instruction, clang's way to the same address) or
# a jump out of the function, a tail call (indirect through the GOT, or
# direct where libm is linked in, as MinGW's is); which function it calls,
# the proof checks. A conditional jump is the sign test, not taken on that
# path. A taken branch on every ordinary call costs throughput
# (docs/performance.md).
#
#   cmake -DLIBRARY=path -DOBJDUMP=objdump -P check_layout.cmake

cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/abi_tools.cmake")
abi_require(check_layout LIBRARY OBJDUMP)

run_tool(disassembly ${OBJDUMP} -d --no-show-raw-insn "${LIBRARY}")
string(REPLACE ";" "," disassembly "${disassembly}")
string(REPLACE "\n" ";" lines "${disassembly}")
set(errors "")
foreach(function vmq_cdf_exponential_P vmq_cdf_exponential_Q)
  set(state before)
  foreach(line IN LISTS lines)
    if(state STREQUAL "before")
      if(line MATCHES "<_?${function}>:$")
        set(state in)
      endif()
      continue()
    endif()
    if(line STREQUAL "" OR line MATCHES "^[0-9a-f]+ <")
      string(APPEND errors "${function}: the code ends before its call of libm\n")
      break()
    endif()
    if(line MATCHES "\t(call|jmp)[lq]?[ \t]+\\*" OR
       (line MATCHES "\tcall[lq]?[ \t]" AND NOT line MATCHES "get_pc_thunk" AND
        NOT line MATCHES "<_?${function}\\+") OR
       (line MATCHES "\tjmp[lq]?[ \t]+[0-9a-fx]+ <" AND NOT line MATCHES "<_?${function}[+>]"))
      set(state reached)
      break()
    endif()
    if(line MATCHES "\t(ret|jmp)[lq]?( |\t|$)")
      string(REGEX REPLACE "^ *([0-9a-f]+):.*\t([a-z]+).*" "\\2 at 0x\\1" where "${line}")
      string(APPEND errors "${function}: the ordinary path meets ${where} before its call of "
        "libm: the negative-x path is the fall-through, and every ordinary call takes a branch\n")
      break()
    endif()
  endforeach()
  if(state STREQUAL "before")
    string(APPEND errors "${function} is not in ${LIBRARY}\n")
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "check_layout: ${LIBRARY}\n${errors}")
endif()
message(STATUS "${LIBRARY}: in both functions the call of libm is the fall-through from the entry")
