# SPDX-License-Identifier: MIT
#
# vmq_add_skipped_test(NAME name REASON text)
#
# A test that cannot run on this platform or in this build, registered all
# the same (every platform runs the same list of tests), that reports itself
# skipped, saying why. The build knows each such skip when it is configured
# and writes them, one "name<TAB>reason" line each, to
# tests/expected-skips.tsv (vmq_write_expected_skips): a skip the run shows
# that is not there (a GoogleTest test compiled out, a script that gave up
# at run time) is one nobody declared, and tests/support/check_skips.cmake
# fails on it.

function(vmq_add_skipped_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;REASON" "")
  add_test(NAME ${arg_NAME} COMMAND "${CMAKE_COMMAND}" -E echo "SKIPPED: ${arg_REASON}")
  set_tests_properties(${arg_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
  set_property(GLOBAL APPEND PROPERTY VMQ_EXPECTED_SKIPS "${arg_NAME}\t${arg_REASON}")
endfunction()

# Writes FILE: the skips registered so far.
function(vmq_write_expected_skips file)
  get_property(skips GLOBAL PROPERTY VMQ_EXPECTED_SKIPS)
  set(text "")
  foreach(skip IN LISTS skips)
    string(APPEND text "${skip}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()
