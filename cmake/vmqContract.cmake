# SPDX-License-Identifier: MIT
#
# The contract's tables, read from the comment at the top of
# cdf/exponential.h: the one reader of them. Each table is a title, a line
# of column names, a rule of dashes and rows of cells separated by "|", and
# ends at the first empty comment line. Anything else inside a table (a row
# with too few or too many cells, a missing rule, a table that is not there)
# is an error that names the line, so that a row can never drop out of the
# checks unseen.
#
#   vmq_contract_read(HEADER <file> OUTPUT_DIR <dir>)
#
# writes <dir>/<name>.tsv for each table below, one row per line, cells
# separated by tabs, the column names first: what the tests, the proof and
# the documents read. It also sets, in the caller's scope, VMQ_CONTRACT_<NAME>
# to the table's rows, each a string of cells separated by tabs, the column
# names left out. Usable in a project and with cmake -P.

# name, title (the text that starts the table's paragraph), column count.
set(VMQ_CONTRACT_TABLES
  "libm-assumptions|Assumptions.|3"
  "exact-results|Exact results,|5"
  "thresholds|Thresholds,|5"
  "ftz-daz|Flush-to-zero and denormals-are-zero|5")

function(vmq_contract_read)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "HEADER;OUTPUT_DIR" "")
  # Only the lines of the comment.
  file(STRINGS "${arg_HEADER}" lines REGEX "^ \\*")
  list(LENGTH lines line_count)
  file(MAKE_DIRECTORY "${arg_OUTPUT_DIR}")
  foreach(table IN LISTS VMQ_CONTRACT_TABLES)
    string(REPLACE "|" ";" table "${table}")
    list(GET table 0 name)
    list(GET table 1 title)
    list(GET table 2 columns)
    _vmq_contract_table("${arg_HEADER}" "${lines}" ${line_count} "${title}" ${columns} rows)
    string(TOUPPER "${name}" upper)
    string(REPLACE "-" "_" upper "${upper}")
    list(POP_FRONT rows column_names)
    set(VMQ_CONTRACT_${upper} "${rows}" PARENT_SCOPE)
    set(text "${column_names}\n")
    foreach(row IN LISTS rows)
      string(APPEND text "${row}\n")
    endforeach()
    file(CONFIGURE OUTPUT "${arg_OUTPUT_DIR}/${name}.tsv" CONTENT "${text}" @ONLY)
  endforeach()
endfunction()

# The rows of the table whose paragraph starts with TITLE, column names
# first, each row's cells joined by tabs.
function(_vmq_contract_table header lines line_count title columns out)
  set(state seek)  # then: paragraph, names, rule, rows
  set(rows "")
  math(EXPR last "${line_count} - 1")
  foreach(i RANGE ${last})
    list(GET lines ${i} line)
    math(EXPR number "${i} + 1")
    set(where "${header}, comment line ${number}")
    string(REGEX REPLACE "^ \\* ?" "" body "${line}")
    if(state STREQUAL "seek")
      string(FIND "${body}" "${title}" at)
      if(at EQUAL 0)
        set(state paragraph)
      endif()
      continue()
    endif()
    string(STRIP "${body}" stripped)
    if(state STREQUAL "paragraph")
      # The paragraph that introduces the table, then one empty line.
      if(stripped STREQUAL "")
        set(state names)
      endif()
      continue()
    elseif(state STREQUAL "names")
      if(NOT body MATCHES "\\|")
        message(FATAL_ERROR "${where}: the paragraph \"${title}\" must be followed by an "
          "empty line and its table's column names, not: ${line}")
      endif()
      set(state rule)
    elseif(state STREQUAL "rule")
      if(NOT stripped MATCHES "^[-+]+$")
        message(FATAL_ERROR "${where}: the table \"${title}\" needs a rule of dashes under "
          "its column names, not: ${line}")
      endif()
      set(state rows)
      continue()
    elseif(stripped STREQUAL "")
      set(state done)
      break()
    endif()
    # A line of cells: exactly as many as the table has columns.
    string(REPLACE "|" ";" cells "${body}")
    list(LENGTH cells count)
    if(NOT count EQUAL columns OR stripped MATCHES "^[-+ ]+$")
      message(FATAL_ERROR "${where}: the table \"${title}\" has ${columns} columns, this line "
        "${count}: ${line}")
    endif()
    set(row "")
    foreach(cell IN LISTS cells)
      string(STRIP "${cell}" cell)
      list(APPEND row "${cell}")
    endforeach()
    list(JOIN row "\t" row)
    list(APPEND rows "${row}")
  endforeach()
  if(NOT state STREQUAL "done")
    message(FATAL_ERROR "${header}: no complete table \"${title}\" in the comment (the reader "
      "stopped looking for its ${state}); a table ends at an empty comment line")
  endif()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()
