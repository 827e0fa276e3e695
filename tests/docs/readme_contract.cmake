# SPDX-License-Identifier: MIT
#
# The README's tables of results are the header's, generated: this script
# renders the contract's tables (cmake/vmqContract.cmake reads them from
# cdf/exponential.h), each under the header's own paragraph that explains
# it, as Markdown and fails unless README.md holds exactly that text between
# its two markers; with -DUPDATE=ON it writes the text there instead.
#
#   cmake -DSOURCE_DIR=. [-DUPDATE=ON] -P tests/docs/readme_contract.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
endif()
include("${SOURCE_DIR}/cmake/vmqContract.cmake")
set(scratch "${CMAKE_CURRENT_BINARY_DIR}/readme-contract")
vmq_contract_read(HEADER "${SOURCE_DIR}/cdf/exponential.h" OUTPUT_DIR "${scratch}")
file(REMOVE_RECURSE "${scratch}")

# ROWS as a Markdown table under NAMES; the columns numbered in CODE (from
# 0) are set as code.
function(markdown_table out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "NAMES;CODE;ROWS")
  list(JOIN arg_NAMES " | " heading)
  list(LENGTH arg_NAMES columns)
  string(REPEAT "| --- " ${columns} rule)
  set(text "| ${heading} |\n${rule}|\n")
  foreach(row IN LISTS arg_ROWS)
    string(REPLACE "|" "\\|" row "${row}")
    string(REPLACE "\t" ";" cells "${row}")
    set(i 0)
    set(line "")
    foreach(cell IN LISTS cells)
      if(i IN_LIST arg_CODE AND NOT cell STREQUAL "")
        set(cell "`${cell}`")
      endif()
      string(APPEND line "| ${cell} ")
      math(EXPR i "${i} + 1")
    endforeach()
    string(APPEND text "${line}|\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# TEXT as Markdown lines of at most 100 columns. A line never starts with a
# word Markdown would read as a list item, a quote or a heading: the line
# breaks before the word ahead of it instead.
function(markdown_paragraph out text)
  string(ASCII 31 semicolon)  # one byte, as the ; it stands for: lists split at ;
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE " " ";" words "${text}")
  set(result "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length LESS_EQUAL 100)
      string(APPEND line " ${word}")
    elseif(NOT word MATCHES "^([-+*>#]|[0-9]+\\.)")
      string(APPEND result "${line}\n")
      set(line "${word}")
    else()
      string(REGEX MATCH "^(.*) ([^ ]+)$" split "${line}")
      string(APPEND result "${CMAKE_MATCH_1}\n")
      set(line "${CMAKE_MATCH_2} ${word}")
    endif()
  endforeach()
  string(REPLACE "${semicolon}" ";" result "${result}${line}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(begin "<!-- generated from the tables of cdf/exponential.h by tests/docs/readme_contract.cmake: do not edit -->")
set(end "<!-- end of the generated tables -->")
markdown_table(exact NAMES `x` `mu` P Q because CODE 0 1 2 3 ROWS ${VMQ_CONTRACT_EXACT_RESULTS})
markdown_table(thresholds NAMES limit "from x/\\|mu\\|" decimal about on CODE 1 ROWS
  ${VMQ_CONTRACT_THRESHOLDS})
markdown_table(ftz_daz NAMES `x` `mu` P Q because CODE 0 1 2 3 ROWS ${VMQ_CONTRACT_FTZ_DAZ})
foreach(table EXACT_RESULTS THRESHOLDS FTZ_DAZ)
  markdown_paragraph(intro_${table} "${VMQ_CONTRACT_${table}_INTRO}")
endforeach()
set(generated "${begin}
${intro_EXACT_RESULTS}

${exact}
${intro_THRESHOLDS}

${thresholds}
${intro_FTZ_DAZ}

${ftz_daz}${end}")

file(READ "${SOURCE_DIR}/README.md" readme)
string(FIND "${readme}" "${begin}" start)
string(FIND "${readme}" "${end}" stop)
if(start LESS 0 OR stop LESS start)
  message(FATAL_ERROR "README.md lacks the markers of the generated tables:\n${begin}\n${end}")
endif()
string(LENGTH "${end}" end_length)
math(EXPR after "${stop} + ${end_length}")
string(SUBSTRING "${readme}" 0 ${start} head)
string(SUBSTRING "${readme}" ${after} -1 tail)
math(EXPR length "${after} - ${start}")
string(SUBSTRING "${readme}" ${start} ${length} current)
if(UPDATE)
  file(WRITE "${SOURCE_DIR}/README.md" "${head}${generated}${tail}")
  message(STATUS "README.md: the generated tables are the header's")
elseif(NOT current STREQUAL generated)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/README.generated.md" "${generated}\n")
  message(FATAL_ERROR "README.md's tables of results are not the header's (cdf/exponential.h). "
    "Run: cmake -DUPDATE=ON -P tests/docs/readme_contract.cmake\n"
    "(what they should be: ${CMAKE_CURRENT_BINARY_DIR}/README.generated.md)")
else()
  message(STATUS "README.md's tables of results are the header's")
endif()
