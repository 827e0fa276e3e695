# SPDX-License-Identifier: MIT
#
# Shared by the ABI checks (cmake -P scripts): argument checks, running a
# binary tool, and reading nm's and readelf's symbol listings.

# Fails unless every named variable was given with -D.
function(abi_require script)
  foreach(var IN LISTS ARGN)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${script}: ${var} is not set")
    endif()
  endforeach()
endfunction()

# run_tool(OUT command args...): OUT is the command's output; fails the
# script if the command fails.
macro(run_tool out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE ${out} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "'${ARGN}' failed (${rc}): ${err}")
  endif()
endmacro()

# nm's "ADDRESS TYPE NAME" lines -> "TYPE NAME" items, sorted, each once.
function(defined_symbols out text)
  string(REPLACE "\n" ";" lines "${text}")
  set(symbols "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$")
      list(APPEND symbols "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    endif()
  endforeach()
  list(SORT symbols)
  list(REMOVE_DUPLICATES symbols)
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

# "Num: Value Size Type Bind Vis Ndx Name" rows of readelf -s: "TYPE NAME"
# of each defined symbol that is global or weak and, unless KEEP_HIDDEN
# matches its name, not hidden. ppc64 adds "[<localentry>: 8]" after the
# visibility. The symbol type, not nm's letter, says what a symbol is: a
# function on big-endian ppc64 is a descriptor in a data section (nm: D).
function(global_symbols out text keep_hidden)
  string(REPLACE "\n" ";" lines "${text}")
  set(symbols "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *[0-9]+: +[0-9a-fA-F]+ +[0-9]+ +([A-Z]+) +(GLOBAL|WEAK) +([A-Z]+)( +\\[[^]]*\\])? +([A-Z0-9]+) +([^ ]+)$")
      set(type "${CMAKE_MATCH_1}")
      set(visibility "${CMAKE_MATCH_3}")
      set(section "${CMAKE_MATCH_5}")
      set(name "${CMAKE_MATCH_6}")
      if(NOT section STREQUAL "UND" AND (name MATCHES "${keep_hidden}" OR NOT visibility STREQUAL "HIDDEN"))
        list(APPEND symbols "${type} ${name}")
      endif()
    endif()
  endforeach()
  list(SORT symbols)
  list(REMOVE_DUPLICATES symbols)
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()
