# SPDX-License-Identifier: MIT
#
# Reads VMQ_TARGET's row of targets.txt into VMQ_TARGET_DEBIAN, _GROUP,
# _TRIPLE, _PROCESSOR, _RUNS_WITH, _QEMU, _CPU, _LOADER and _PACKAGES ("-"
# becomes empty). Included by the toolchain files, which set VMQ_TARGET.

if(NOT DEFINED VMQ_TARGET)
  message(FATAL_ERROR "set VMQ_TARGET before including ${CMAKE_CURRENT_LIST_FILE}")
endif()
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/targets.txt" vmq_target_rows REGEX "^${VMQ_TARGET}[ \t]")
list(LENGTH vmq_target_rows vmq_target_row_count)
if(NOT vmq_target_row_count EQUAL 1)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_DIR}/targets.txt has ${vmq_target_row_count} rows "
    "for target '${VMQ_TARGET}'; it needs exactly one")
endif()
string(REGEX REPLACE "[ \t]+" ";" vmq_target_row "${vmq_target_rows}")
set(vmq_target_columns NAME DEBIAN GROUP TRIPLE PROCESSOR RUNS_WITH QEMU CPU LOADER PACKAGES)
foreach(vmq_column IN LISTS vmq_target_columns)
  list(POP_FRONT vmq_target_row vmq_value)
  if(vmq_value STREQUAL "-")
    set(vmq_value "")
  endif()
  set(VMQ_TARGET_${vmq_column} "${vmq_value}")
endforeach()
if(NOT VMQ_TARGET_PACKAGES OR vmq_target_row)
  message(FATAL_ERROR "targets.txt: the row for '${VMQ_TARGET}' needs 10 columns")
endif()
string(REPLACE "," ";" VMQ_TARGET_PACKAGES "${VMQ_TARGET_PACKAGES}")
