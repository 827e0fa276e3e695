# SPDX-License-Identifier: MIT
#
# Runs a command that must fail in one particular way: with exit status
# EXIT_CODE and with output (stdout and stderr together) that matches
# OUTPUT. A crash, a hang (TIMEOUT seconds, default 300), another status or
# another message fails the test, where WILL_FAIL would pass any of them.
#
#   cmake -DEXIT_CODE=2 "-DOUTPUT=regex" "-DCOMMAND=program;args..." -P expect_failure.cmake
#
# An environment variable can be set for the command with
# -DENV="NAME=value" (one; enough for the tests that use this).
# FailureTest.cmake's vmq_add_failure_test registers such a test.

cmake_minimum_required(VERSION 3.20)

foreach(var EXIT_CODE OUTPUT COMMAND)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "expect_failure: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED TIMEOUT)
  set(TIMEOUT 300)
endif()
set(command "${COMMAND}")
if(DEFINED ENV)
  list(PREPEND command "${CMAKE_COMMAND}" -E env "${ENV}")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out
  ERROR_VARIABLE out TIMEOUT ${TIMEOUT})
string(REPLACE ";" " " shown "${command}")
if(NOT status STREQUAL "${EXIT_CODE}")
  message(FATAL_ERROR "expect_failure: '${shown}' ended with '${status}', not exit status "
    "${EXIT_CODE}; its output:\n${out}")
endif()
if(NOT out MATCHES "${OUTPUT}")
  message(FATAL_ERROR "expect_failure: '${shown}' failed as expected (${status}), but its "
    "output does not match '${OUTPUT}':\n${out}")
endif()
message(STATUS "'${shown}' failed as it must (exit status ${status}, output matches)")
