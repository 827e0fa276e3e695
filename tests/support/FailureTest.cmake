# SPDX-License-Identifier: MIT
#
# vmq_add_failure_test(NAME name EXIT_CODE n OUTPUT regex [ENV NAME=value]
#                      COMMAND program args...)
#
# A test that passes only when the command fails with exit status n and
# output matching regex (expect_failure.cmake). The command goes to the
# script as one list, so that none of its words is read as an option of
# cmake itself.

function(vmq_add_failure_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;EXIT_CODE;OUTPUT;ENV" "COMMAND")
  set(env "")
  if(arg_ENV)
    set(env "-DENV=${arg_ENV}")
  endif()
  add_test(NAME ${arg_NAME}
    COMMAND "${CMAKE_COMMAND}" "-DEXIT_CODE=${arg_EXIT_CODE}" "-DOUTPUT=${arg_OUTPUT}" ${env}
      "-DCOMMAND=${arg_COMMAND}" -P "${PROJECT_SOURCE_DIR}/tests/support/expect_failure.cmake")
endfunction()
