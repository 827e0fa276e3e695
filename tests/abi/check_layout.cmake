# SPDX-License-Identifier: MIT
#
# Fails unless, in the built library's x86 code, the ordinary path of each
# function (x >= 0: the quotient and the call of expm1 or exp) is the
# fall-through from its entry: read in order from the entry, the code must
# reach the libm call before any return or unconditional jump. A
# conditional jump is the sign test, not taken on that path. A taken branch
# on every ordinary call costs throughput (docs/performance.md).
#
#   cmake -DLIBRARY=path -DOBJDUMP=objdump -P check_layout.cmake

cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/abi_tools.cmake")
abi_require(check_layout LIBRARY OBJDUMP)

# -r shows the relocations of an archive's calls, under each instruction.
run_tool(disassembly ${OBJDUMP} -d -r --no-show-raw-insn "${LIBRARY}")
# A shared object calls libm through its GOT: the slot's address, in the
# comment of the call, names the function by its dynamic relocation
# (llvm-objdump names only the slot).
execute_process(COMMAND ${OBJDUMP} -R "${LIBRARY}" OUTPUT_VARIABLE relocations ERROR_QUIET)
string(REGEX MATCHALL "[0-9a-f]+ +R_[0-9A-Z_]+(GLOB_DAT|JUMP_SLOT) +[A-Za-z_0-9]+" slots
  "${relocations}")
foreach(slot IN LISTS slots)
  string(REGEX MATCH "^0*([0-9a-f]+) +[^ ]+ +(.*)$" _ "${slot}")
  set(got_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
string(REPLACE ";" "," disassembly "${disassembly}")
string(REPLACE "\n" ";" lines "${disassembly}")
set(errors "")
foreach(function vmq_cdf_exponential_P vmq_cdf_exponential_Q)
  set(state before)
  set(libm "expm1")
  if(function MATCHES "_Q$")
    set(libm "exp")
  endif()
  set(previous "")
  foreach(line IN LISTS lines)
    if(state STREQUAL "before")
      if(line MATCHES "<_?${function}>:$")
        set(state in)
      endif()
      continue()
    endif()
    if(line STREQUAL "" OR line MATCHES "^[0-9a-f]+ <")
      string(APPEND errors "${function}: the code ends before it calls ${libm}\n")
      set(state done)
      break()
    endif()
    # A call of libm names it: objdump's comment on a call through the GOT
    # or the PLT, or the relocation on the line below.
    if(line MATCHES "R_[0-9A-Z_]+[ \t]+_?${libm}([-+@ ]|$)" AND previous MATCHES "\t(call|jmp)")
      set(state done)
      break()
    endif()
    if(line MATCHES "\t(call|jmp)[lq]? [^\n]*<(__imp_)?_?${libm}(@|>|\\+)")
      set(state done)
      break()
    endif()
    if(line MATCHES "\t(call|jmp)[lq]?[ \t]+\\*[^#]*# (0x)?0*([0-9a-f]+)")
      if(got_${CMAKE_MATCH_3} STREQUAL libm)
        set(state done)
        break()
      endif()
    endif()
    if(line MATCHES "\t(ret|jmp)[lq]?( |$)")
      string(REGEX REPLACE "^ *([0-9a-f]+):.*\t([a-z]+).*" "\\2 at 0x\\1" where "${line}")
      string(APPEND errors "${function}: the ordinary path meets ${where} before it calls "
        "${libm}: the negative-x path is the fall-through, and every ordinary call takes a "
        "branch\n")
      set(state done)
      break()
    endif()
    if(NOT line MATCHES "^[ \t]+R_")
      set(previous "${line}")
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
