# SPDX-License-Identifier: MIT
#
# Reads one row of targets.txt into VMQ_TARGET_NAME, _DEBIAN, _GROUP,
# _TRIPLE, _PROCESSOR, _RUNS_WITH, _QEMU, _CPU, _LOADER, _DIVISION, _PROOF and
# _PACKAGES ("-" becomes empty, the packages a list).
#
# Included by the toolchain files, which set VMQ_TARGET: the row of that
# target. Included by a native build with VMQ_TARGET_TRIPLE set instead
# (the build's multiarch triple): the row of that triple, if there is one,
# and VMQ_TARGET_NAME empty otherwise.

set(vmq_target_table "${CMAKE_CURRENT_LIST_DIR}/targets.txt")
if(DEFINED VMQ_TARGET)
  file(STRINGS "${vmq_target_table}" vmq_target_rows REGEX "^${VMQ_TARGET}[ \t]")
  list(LENGTH vmq_target_rows vmq_target_row_count)
  if(NOT vmq_target_row_count EQUAL 1)
    message(FATAL_ERROR "${vmq_target_table} has ${vmq_target_row_count} rows for target "
      "'${VMQ_TARGET}'; it needs exactly one")
  endif()
elseif(DEFINED VMQ_TARGET_TRIPLE)
  string(REPLACE "." "\\." vmq_target_triple_regex "${VMQ_TARGET_TRIPLE}")
  file(STRINGS "${vmq_target_table}" vmq_target_rows
    REGEX "^[a-z0-9_-]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]+${vmq_target_triple_regex}[ \t]")
  list(LENGTH vmq_target_rows vmq_target_row_count)
  if(vmq_target_row_count EQUAL 0)
    set(VMQ_TARGET_NAME "")
    return()
  endif()
  list(GET vmq_target_rows 0 vmq_target_rows)
else()
  message(FATAL_ERROR "set VMQ_TARGET or VMQ_TARGET_TRIPLE before including "
    "${CMAKE_CURRENT_LIST_FILE}")
endif()
string(REGEX REPLACE "[ \t]+" ";" vmq_target_row "${vmq_target_rows}")
set(vmq_target_columns NAME DEBIAN GROUP TRIPLE PROCESSOR RUNS_WITH QEMU CPU LOADER DIVISION PROOF
  PACKAGES)
foreach(vmq_column IN LISTS vmq_target_columns)
  list(POP_FRONT vmq_target_row vmq_value)
  if(vmq_value STREQUAL "-")
    set(vmq_value "")
  endif()
  set(VMQ_TARGET_${vmq_column} "${vmq_value}")
endforeach()
if(NOT VMQ_TARGET_PACKAGES OR vmq_target_row)
  message(FATAL_ERROR "targets.txt: the row for '${VMQ_TARGET_NAME}' needs 12 columns")
endif()
if(NOT VMQ_TARGET_DIVISION MATCHES "^(ieee|software)$")
  message(FATAL_ERROR "targets.txt: the row for '${VMQ_TARGET_NAME}' says its division is "
    "'${VMQ_TARGET_DIVISION}'; write ieee or software")
endif()
# As apt-get takes them, for the messages that say what to install.
string(REPLACE "," " " VMQ_TARGET_PACKAGES "${VMQ_TARGET_PACKAGES}")
