# SPDX-License-Identifier: MIT
#
# The contract's tables, read from the comment at the top of
# cdf/exponential.h, and the words they use, read from
# cdf/exponential_words.txt: the one reader of both. Each table is a
# paragraph that starts with its title, a line of column names, a rule of
# dashes and rows of cells separated by "|", and ends at the first empty
# comment line. Anything else inside a table (a row with too few or too many
# cells, a missing rule, a table that is not there) is an error that names
# the line, so that a row can never drop out of the checks unseen. So is a
# cell whose word is defined nowhere (or is of the wrong kind for its
# column), a last column that says nothing of t where the checks need it,
# and a word that no row uses.
#
#   vmq_contract_read(HEADER <file> [WORDS <file>] OUTPUT_DIR <dir>)
#
# writes <dir>/<name>.tsv for each table below, one row per line, cells
# separated by tabs, the column names first, and <dir>/words.tsv (word,
# kind, definition): what the tests, the proof and the documents read. It
# also sets, in the caller's scope, VMQ_CONTRACT_<NAME> to the table's rows,
# each a string of cells separated by tabs, the column names left out, and
# VMQ_CONTRACT_<NAME>_INTRO to the paragraph that introduces the table, as
# one line: the header's own explanation, which the man page and the README
# print. WORDS defaults to exponential_words.txt beside the header. Usable
# in a project and with cmake -P.

cmake_policy(VERSION 3.20)  # IN_LIST, also under cmake -P

# name, title (the text that starts the table's paragraph), column count.
set(VMQ_CONTRACT_TABLES
  "libm-assumptions|Assumptions.|3"
  "exact-results|Exact results,|5"
  "thresholds|Thresholds,|5"
  "ftz-daz|Flush-to-zero and denormals-are-zero|5")

function(vmq_contract_read)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "HEADER;WORDS;OUTPUT_DIR" "")
  if(NOT arg_WORDS)
    get_filename_component(arg_WORDS "${arg_HEADER}" DIRECTORY)
    set(arg_WORDS "${arg_WORDS}/exponential_words.txt")
  endif()
  _vmq_contract_words("${arg_WORDS}")
  # Only the lines of the comment.
  file(STRINGS "${arg_HEADER}" lines REGEX "^ \\*")
  list(LENGTH lines line_count)
  file(MAKE_DIRECTORY "${arg_OUTPUT_DIR}")
  set(used "")
  foreach(table IN LISTS VMQ_CONTRACT_TABLES)
    string(REPLACE "|" ";" table "${table}")
    list(GET table 0 name)
    list(GET table 1 title)
    list(GET table 2 columns)
    _vmq_contract_table("${arg_HEADER}" "${lines}" ${line_count} "${title}" ${columns} rows
      intro)
    string(TOUPPER "${name}" upper)
    string(REPLACE "-" "_" upper "${upper}")
    list(POP_FRONT rows column_names)
    set(VMQ_CONTRACT_${upper} "${rows}" PARENT_SCOPE)
    set(VMQ_CONTRACT_${upper}_INTRO "${intro}" PARENT_SCOPE)
    _vmq_contract_check_words("${arg_HEADER}" "${arg_WORDS}" "${name}" "${rows}" used)
    set(text "${column_names}\n")
    foreach(row IN LISTS rows)
      string(APPEND text "${row}\n")
    endforeach()
    file(CONFIGURE OUTPUT "${arg_OUTPUT_DIR}/${name}.tsv" CONTENT "${text}" @ONLY)
  endforeach()
  # A word no row uses is a definition nothing checks.
  set(text "word\tkind\tdefinition\n")
  foreach(word IN LISTS _vmq_words)
    if(NOT word IN_LIST used)
      message(FATAL_ERROR "${arg_WORDS}: the word \"${word}\" is used by no row of the tables in "
        "${arg_HEADER}: remove it, or use it")
    endif()
    string(APPEND text "${word}\t${_vmq_word_kind_${word}}\t${_vmq_word_definition_${word}}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${arg_OUTPUT_DIR}/words.tsv" CONTENT "${text}" @ONLY)
endfunction()

# Reads the words into _vmq_words (in their order) and, for each word W,
# _vmq_word_kind_W and _vmq_word_definition_W, in the caller's scope.
macro(_vmq_contract_words file)
  set(_vmq_words "")
  file(STRINGS "${file}" _vmq_lines)
  set(_vmq_number 0)
  foreach(_vmq_line IN LISTS _vmq_lines)
    math(EXPR _vmq_number "${_vmq_number} + 1")
    if(_vmq_line MATCHES "^#" OR _vmq_line MATCHES "^[ \t]*$")
      continue()
    endif()
    set(_vmq_where "${file}, line ${_vmq_number}")
    string(REPLACE "|" ";" _vmq_cells "${_vmq_line}")
    list(LENGTH _vmq_cells _vmq_count)
    if(NOT _vmq_count EQUAL 3)
      message(FATAL_ERROR "${_vmq_where}: a word is three cells, word | kind | definition, "
        "not: ${_vmq_line}")
    endif()
    list(GET _vmq_cells 0 _vmq_word)
    list(GET _vmq_cells 1 _vmq_kind)
    list(GET _vmq_cells 2 _vmq_definition)
    string(STRIP "${_vmq_word}" _vmq_word)
    string(STRIP "${_vmq_kind}" _vmq_kind)
    string(STRIP "${_vmq_definition}" _vmq_definition)
    string(REGEX REPLACE "  +" " " _vmq_definition "${_vmq_definition}")
    if(_vmq_word IN_LIST _vmq_words)
      message(FATAL_ERROR "${_vmq_where}: \"${_vmq_word}\" is defined twice")
    endif()
    set(_vmq_pattern "0x[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]")
    set(_vmq_pattern "${_vmq_pattern}[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]")
    if(_vmq_kind STREQUAL "class")
      string(REPLACE " " ";" _vmq_ranges "${_vmq_definition}")
      foreach(_vmq_range IN LISTS _vmq_ranges)
        # Sixteen lower-case hex digits compare as text as they do as numbers.
        if(_vmq_range MATCHES "^(${_vmq_pattern})(-(${_vmq_pattern}))?$")
          if(NOT CMAKE_MATCH_3 STREQUAL "" AND CMAKE_MATCH_3 STRLESS CMAKE_MATCH_1)
            message(FATAL_ERROR "${_vmq_where}: the range ${_vmq_range} ends below its start")
          endif()
        else()
          message(FATAL_ERROR "${_vmq_where}: a class is ranges LOW-HIGH or patterns, each "
            "0x and 16 lower-case hex digits, not: ${_vmq_range}")
        endif()
      endforeach()
    elseif(_vmq_kind STREQUAL "relation")
      if(NOT _vmq_definition MATCHES "^${_vmq_pattern}$")
        message(FATAL_ERROR "${_vmq_where}: a relation is the mask x's pattern differs from "
          "mu's by, 0x and 16 lower-case hex digits, not: ${_vmq_definition}")
      endif()
    elseif(_vmq_kind STREQUAL "result")
      if(NOT _vmq_definition MATCHES "^[PQ] (formula|at [^ ]+ [^ ]+)$")
        message(FATAL_ERROR "${_vmq_where}: a result is \"P formula\", \"Q formula\" or "
          "\"P at X MU\" (or Q), not: ${_vmq_definition}")
      endif()
    else()
      message(FATAL_ERROR "${_vmq_where}: the kind of a word is class, relation or result, "
        "not: ${_vmq_kind}")
    endif()
    list(APPEND _vmq_words "${_vmq_word}")
    set(_vmq_word_kind_${_vmq_word} "${_vmq_kind}")
    set(_vmq_word_definition_${_vmq_word} "${_vmq_definition}")
  endforeach()
endmacro()

# Whether WORD may stand in a column that takes KINDS (class, relation, P,
# Q: a result of that tail, numeral): sets OUT to "" or to what is wrong.
function(_vmq_contract_word_fits word kinds out)
  set(problem "")
  if(DEFINED _vmq_word_kind_${word})
    set(kind "${_vmq_word_kind_${word}}")
    if(kind STREQUAL "result")
      string(SUBSTRING "${_vmq_word_definition_${word}}" 0 1 kind)
    endif()
    if(NOT kind IN_LIST kinds)
      string(CONCAT problem "\"${word}\" is a ${_vmq_word_kind_${word}} "
        "(${_vmq_word_definition_${word}}), which this column does not take")
    endif()
  elseif(NOT (word MATCHES "^[-+]?[0-9.]+(e[-+]?[0-9]+)?$" AND "numeral" IN_LIST kinds))
    set(problem "\"${word}\" is defined nowhere")
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# Every cell of a table's ROWS names a word of the right kind, and an
# exact-results row that is not libm's own says what t is; the words used
# are appended to the list USED_VAR names.
function(_vmq_contract_check_words header words_file name rows used_var)
  set(all "${${used_var}}")
  if(name STREQUAL "libm-assumptions")
    set(columns "class" "class" "class")
  elseif(name STREQUAL "thresholds")
    return()
  else()
    set(columns "class,relation,numeral" "class,numeral" "class,P,numeral" "class,Q,numeral")
  endif()
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" cells "${row}")
    string(REPLACE "\t" " | " shown "${row}")
    set(i 0)
    set(libm_values OFF)
    foreach(kinds IN LISTS columns)
      list(GET cells ${i} word)
      string(REPLACE "," ";" kinds "${kinds}")
      _vmq_contract_word_fits("${word}" "${kinds}" problem)
      if(problem)
        message(FATAL_ERROR "${header}: the ${name} row \"${shown}\": ${problem} "
          "(${words_file} defines the words)")
      endif()
      if(i GREATER 1 AND NOT DEFINED _vmq_word_kind_${word})
        set(libm_values ON)
      endif()
      list(APPEND all "${word}")
      math(EXPR i "${i} + 1")
    endforeach()
    # What the last column says of t: "no t", "t = [... =] WORD" or
    # "t from WORD to WORD", each WORD a class, a range's ends one pattern.
    if(name STREQUAL "exact-results")
      list(GET cells 4 because)
      set(claimed "")
      if(because MATCHES "(^|: )t from ([^ ]+) to ([^ ]+)$")
        set(claimed "${CMAKE_MATCH_2};${CMAKE_MATCH_3}")
        set(ends ON)
      elseif(because MATCHES "(^|: |, so )t = (.* = )?([^ ]+)$")
        set(claimed "${CMAKE_MATCH_3}")
        set(ends OFF)
      elseif(NOT because MATCHES "(^|: )no t$" AND NOT libm_values)
        message(FATAL_ERROR "${header}: the exact-results row \"${shown}\": its last column must "
          "end with what t is (\"t = -0\", \"t from -inf to -0\", \"no t\")")
      endif()
      foreach(word IN LISTS claimed)
        if(NOT _vmq_word_kind_${word} STREQUAL "class")
          message(FATAL_ERROR "${header}: the exact-results row \"${shown}\": t = \"${word}\", "
            "which is no class of ${words_file}")
        endif()
        if(ends AND _vmq_word_definition_${word} MATCHES "[- ]")
          message(FATAL_ERROR "${header}: the exact-results row \"${shown}\": the end "
            "\"${word}\" of a range of t must be one pattern")
        endif()
        list(APPEND all "${word}")
      endforeach()
    endif()
  endforeach()
  set(${used_var} "${all}" PARENT_SCOPE)
endfunction()

# The rows of the table whose paragraph starts with TITLE, column names
# first, each row's cells joined by tabs, and the paragraph, as one line.
function(_vmq_contract_table header lines line_count title columns out intro_out)
  set(state seek)  # then: paragraph, names, rule, rows
  set(rows "")
  set(intro "")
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
        string(STRIP "${body}" intro)
      endif()
      continue()
    endif()
    string(STRIP "${body}" stripped)
    if(state STREQUAL "paragraph")
      # The paragraph that introduces the table, then one empty line.
      if(stripped STREQUAL "")
        set(state names)
      else()
        string(APPEND intro " ${stripped}")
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
  set(${intro_out} "${intro}" PARENT_SCOPE)
endfunction()

# cmake -DHEADER=cdf/exponential.h -DOUTPUT_DIR=DIR -P cmake/vmqContract.cmake
# reads the contract into DIR, as a build does (the proof's own tests use it).
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT HEADER OR NOT OUTPUT_DIR)
    message(FATAL_ERROR "usage: cmake -DHEADER=FILE -DOUTPUT_DIR=DIR -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  vmq_contract_read(HEADER "${HEADER}" OUTPUT_DIR "${OUTPUT_DIR}")
endif()
