# SPDX-License-Identifier: MIT
#
# Fails unless cmake/toolchains/targets.txt, the toolchain files,
# cmake/toolchains/compilers.txt, cmake/toolchains/cross-compilers.txt and
# docs/platforms.md agree: every row has
# a toolchain file that names it, every toolchain file a row, a Debian
# release architecture is in group ci, a Linux row names its cross compiler
# and a qemu row its emulator, and docs/platforms.md has one line per target
# (plus the host, x86-64) and per cross-compilers.txt row (TARGET-COMPILER)
# with the row's Debian status and way of running, and one line per
# compiler.
#
#   cmake -DSOURCE_DIR=path -P check_target_table.cmake

cmake_minimum_required(VERSION 3.20)

set(toolchains "${SOURCE_DIR}/cmake/toolchains")
set(errors "")

file(STRINGS "${toolchains}/targets.txt" rows REGEX "^[a-z0-9]")
set(targets "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "[ \t]+" ";" row "${row}")
  list(GET row 0 target)
  list(GET row 1 debian)
  list(GET row 2 group)
  list(GET row 3 triple)
  list(GET row 5 runs_with)
  list(GET row -1 packages)
  list(APPEND targets "${target}")
  # What the table promises: CI runs every Debian release architecture, a
  # Linux row installs its cross compiler, and a qemu row its emulator.
  string(REPLACE "," ";" packages "${packages}")
  if(debian STREQUAL "release" AND NOT group STREQUAL "ci")
    string(APPEND errors "targets.txt: ${target} is a Debian release architecture, so its group "
      "must be ci, not ${group}\n")
  endif()
  if(triple MATCHES "-linux-" AND NOT "g++-${triple}" IN_LIST packages)
    string(APPEND errors "targets.txt: ${target} is a Linux target without its compiler, "
      "g++-${triple}, among its packages\n")
  endif()
  if(runs_with STREQUAL "qemu" AND NOT "qemu-user-static" IN_LIST packages)
    string(APPEND errors "targets.txt: ${target} runs under qemu without qemu-user-static among its "
      "packages\n")
  endif()
  set(debian_${target} "${debian}")
  set(runs_with_${target} "${runs_with}")
  if(NOT EXISTS "${toolchains}/${target}.cmake")
    string(APPEND errors "targets.txt has ${target}, but there is no toolchain file ${target}.cmake\n")
  else()
    file(READ "${toolchains}/${target}.cmake" toolchain)
    if(NOT toolchain MATCHES "set\\(VMQ_TARGET ${target}\\)")
      string(APPEND errors "${target}.cmake does not set VMQ_TARGET to ${target}\n")
    endif()
  endif()
endforeach()
list(LENGTH targets target_count)
if(target_count LESS 10)
  string(APPEND errors "targets.txt has ${target_count} rows: is this the right file?\n")
endif()

file(GLOB files RELATIVE "${toolchains}" "${toolchains}/*.cmake")
foreach(file IN LISTS files)
  file(READ "${toolchains}/${file}" toolchain)
  if(toolchain MATCHES "set\\(VMQ_TARGET ([^)]+)\\)")
    if(NOT CMAKE_MATCH_1 IN_LIST targets)
      string(APPEND errors "${file} sets VMQ_TARGET ${CMAKE_MATCH_1}, which targets.txt has no row for\n")
    endif()
  endif()
endforeach()

# cross-compilers.txt: each row builds a target of targets.txt with a
# compiler of compilers.txt, and is a line of docs/platforms.md's results
# named TARGET-COMPILER, with its target's Debian status and way of running
# (a row of the group refuses: "refuses").
file(STRINGS "${toolchains}/compilers.txt" compiler_rows REGEX "^[a-z]")
file(STRINGS "${toolchains}/cross-compilers.txt" cross_rows REGEX "^[a-z0-9]")
set(result_rows ${targets})
foreach(row IN LISTS cross_rows)
  string(REGEX REPLACE "[ \t]+" ";" row "${row}")
  list(GET row 0 target)
  list(GET row 1 compiler)
  if(NOT target IN_LIST targets)
    string(APPEND errors "cross-compilers.txt has ${target}, which targets.txt has no row for\n")
    continue()
  endif()
  string(REPLACE "+" "[+]" compiler_pattern "${compiler}")
  if(NOT compiler_rows MATCHES "(^|;)${compiler_pattern} ")
    string(APPEND errors "cross-compilers.txt builds ${target} with ${compiler}, which "
      "compilers.txt has no row for\n")
  endif()
  list(GET row 2 group)
  list(APPEND result_rows "${target}-${compiler}")
  set(debian_${target}-${compiler} "${debian_${target}}")
  if(group STREQUAL "refuses")
    set(runs_with_${target}-${compiler} refuses)
  else()
    set(runs_with_${target}-${compiler} "${runs_with_${target}}")
  endif()
endforeach()

# docs/platforms.md's tables: "## Results", one line per target,
# "| target | Debian 12 | runs under | ...", and "## Compilers", one line
# per compiler of cmake/toolchains/compilers.txt, "| compiler | ...".
file(READ "${SOURCE_DIR}/docs/platforms.md" platforms)
function(section_of out title)
  string(FIND "${platforms}" "\n## ${title}\n" start)
  if(start LESS 0)
    message(FATAL_ERROR "check_target_table: docs/platforms.md has no \"## ${title}\" section")
  endif()
  string(SUBSTRING "${platforms}" ${start} -1 section)
  string(SUBSTRING "${section}" 1 -1 rest)
  string(FIND "${rest}" "\n## " end)
  if(end GREATER 0)
    string(SUBSTRING "${section}" 0 ${end} section)
  endif()
  set(${out} "${section}" PARENT_SCOPE)
endfunction()
section_of(results "Results")
string(REGEX MATCHALL "\n\\| [a-z0-9_-]+ \\| [^|]+ \\| [^|]+ \\|" lines "${results}")
set(listed "")
set(debian_words_release "release")
set(debian_words_port "port")
set(debian_words_- "—")
set(runs_words_loader "native")
set(runs_words_qemu "qemu")
set(runs_words_wine "wine")
set(runs_words_node "Node.js")
set(runs_words_none "not run")
set(runs_words_refuses "refuses")
foreach(line IN LISTS lines)
  string(REGEX MATCH "\\| ([^ |]+) \\| ([^|]+) \\| ([^|]+) \\|" _ "${line}")
  set(target "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" debian)
  string(STRIP "${CMAKE_MATCH_3}" runs)
  if(target MATCHES "^(target|x86-64|-+)$")
    continue()
  endif()
  list(APPEND listed "${target}")
  if(NOT target IN_LIST result_rows)
    string(APPEND errors "docs/platforms.md has ${target}, which neither targets.txt nor "
      "cross-compilers.txt has a row for\n")
    continue()
  endif()
  if(NOT debian STREQUAL "${debian_words_${debian_${target}}}")
    string(APPEND errors "docs/platforms.md: ${target} is '${debian}' in Debian, targets.txt says "
      "'${debian_${target}}' (write '${debian_words_${debian_${target}}}')\n")
  endif()
  string(FIND "${runs}" "${runs_words_${runs_with_${target}}}" at)
  if(at LESS 0)
    string(APPEND errors "docs/platforms.md: ${target} runs under '${runs}', targets.txt says "
      "'${runs_with_${target}}' (write '${runs_words_${runs_with_${target}}}')\n")
  endif()
endforeach()
foreach(target IN LISTS result_rows)
  if(NOT target IN_LIST listed)
    string(APPEND errors "docs/platforms.md's results have no line for ${target}\n")
  endif()
endforeach()

section_of(compilers "Compilers")
foreach(row IN LISTS compiler_rows)
  string(REGEX MATCH "^[^ ]+" compiler "${row}")
  string(REPLACE "+" "[+]" compiler_pattern "${compiler}")
  if(NOT compilers MATCHES "\n\\| ${compiler_pattern} \\|")
    string(APPEND errors "docs/platforms.md's compilers have no line for ${compiler}\n")
  endif()
endforeach()
string(REGEX MATCHALL "\n\\| [a-z]+[+]*-[0-9]+ \\|" compiler_lines "${compilers}")
foreach(line IN LISTS compiler_lines)
  string(REGEX MATCH "\\| ([^ ]+) \\|" _ "${line}")
  set(compiler "${CMAKE_MATCH_1}")
  string(REPLACE "+" "[+]" compiler_pattern "${compiler}")
  if(NOT compiler_rows MATCHES "(^|;)${compiler_pattern} ")
    string(APPEND errors "docs/platforms.md has the compiler ${compiler}, which "
      "compilers.txt has no row for\n")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "check_target_table:\n${errors}")
endif()
message(STATUS "targets.txt, its ${target_count} toolchain files, compilers.txt and "
  "docs/platforms.md agree")
