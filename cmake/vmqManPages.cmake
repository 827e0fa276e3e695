# SPDX-License-Identifier: MIT
#
# Section 3 man pages, stamped with the project version, in
# ${PROJECT_BINARY_DIR}/man/man3 (where the tests render them) and installed
# with the development files. The tables of RETURN VALUE and NOTES are the
# header's own (vmqContract.cmake read them), set as tbl tables, so the page
# cannot state other results than the contract does; so are the paragraphs
# that explain the tables' words.

# A contract table (its rows, as vmqContract.cmake gives them: cells
# separated by tabs) as a tbl table of the columns numbered in KEEP (from
# 0), under these names; the last column wraps. The table asks for room
# first (.ne, two lines a row): on a terminal the man macros then lengthen
# their one long page, where tbl would warn of a text block that falls at its
# end.
function(vmq_man_table out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "NAMES;KEEP;ROWS")
  list(LENGTH arg_KEEP columns)
  string(REPEAT "l " ${columns} format)
  string(REGEX REPLACE "l $" "lx." format "${format}")
  list(JOIN arg_NAMES "@" heading)
  list(LENGTH arg_ROWS row_count)
  math(EXPR room "2 * ${row_count} + 4")
  set(text ".ne ${room}v\n.TS\ntab(@);\n${format}\n${heading}\n_\n")
  foreach(row IN LISTS arg_ROWS)
    string(REPLACE "-" "\\-" row "${row}")
    string(REPLACE "\t" ";" cells "${row}")
    set(kept "")
    foreach(i IN LISTS arg_KEEP)
      list(GET cells ${i} cell)
      list(APPEND kept "${cell}")
    endforeach()
    list(POP_BACK kept last)
    list(JOIN kept "@" row)
    string(APPEND text "${row}@T{\n${last}\nT}\n")
  endforeach()
  string(APPEND text ".TE")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

vmq_man_table(VMQ_MAN_EXACT_RESULTS NAMES "\\fIx\\fP" "\\fImu\\fP" P Q because KEEP 0 1 2 3 4
  ROWS ${VMQ_CONTRACT_EXACT_RESULTS})
vmq_man_table(VMQ_MAN_THRESHOLDS NAMES "limit" "from \\fIx\\fP/|\\fImu\\fP|" about on
  KEEP 0 2 3 4 ROWS ${VMQ_CONTRACT_THRESHOLDS})
vmq_man_table(VMQ_MAN_FTZ_DAZ NAMES "\\fIx\\fP" "\\fImu\\fP" P Q because KEEP 0 1 2 3 4
  ROWS ${VMQ_CONTRACT_FTZ_DAZ})
vmq_man_table(VMQ_MAN_LIBM_ASSUMPTIONS NAMES argument exp expm1 KEEP 0 1 2
  ROWS ${VMQ_CONTRACT_LIBM_ASSUMPTIONS})

# The header's own paragraphs that explain the tables, as roff text: roff
# fills the one line, and a minus sign is \-.
foreach(table EXACT_RESULTS THRESHOLDS)
  string(REPLACE "\\" "\\e" intro "${VMQ_CONTRACT_${table}_INTRO}")
  string(REPLACE "-" "\\-" intro "${intro}")
  set(VMQ_MAN_${table}_INTRO "${intro}")
endforeach()

set(VMQ_MAN_DIR "${PROJECT_BINARY_DIR}/man")
configure_file(docs/man/vmq_cdf_exponential_P.3.in
  "${VMQ_MAN_DIR}/man3/vmq_cdf_exponential_P.3" @ONLY)
configure_file(docs/man/vmq_cdf_exponential_Q.3
  "${VMQ_MAN_DIR}/man3/vmq_cdf_exponential_Q.3" COPYONLY)

if(VMQ_INSTALL)
  install(FILES "${VMQ_MAN_DIR}/man3/vmq_cdf_exponential_P.3"
    "${VMQ_MAN_DIR}/man3/vmq_cdf_exponential_Q.3"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man3" COMPONENT devel)
endif()
