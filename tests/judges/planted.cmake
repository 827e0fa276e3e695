# SPDX-License-Identifier: MIT
#
# Feeds a judging script the bad input it exists to refuse: copies the
# files that script reads from the source tree into WORK_DIR, plants one
# FAULT in the copy, and runs the script on it. The test that runs this
# (tests/CMakeLists.txt, the judges.* tests) expects the script's own
# message, so a judge whose check was removed or blinded fails there.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DFAULT=name -P planted.cmake
#
# Each fault is a list: the judge, the file of the copy, the text it
# replaces and the text that replaces it (with nothing to replace, what is
# added at the end).

cmake_minimum_required(VERSION 3.20)

# The contract's reader (cmake/vmqContract.cmake).
set(undefined-word contract cdf/exponential.h " *   x = mu       | finite > 0 "
  " *   x = 2mu      | finite > 0 ")
set(unused-word contract cdf/exponential_words.txt ""
  "spare        | class    | 0x0000000000000001\n")
set(wrong-tail contract cdf/exponential.h "| P(1,1)    | Q(1,1)  |" "| Q(1,1)    | P(1,1)  |")
set(no-claim-on-t contract cdf/exponential.h "| Q(1,1)  | t = -1\n" "| Q(1,1)  | the mean itself\n")
set(reversed-range contract cdf/exponential_words.txt "0x0000000000000001-0x7fefffffffffffff"
  "0x7fefffffffffffff-0x0000000000000001")
# The target table's check (tests/docs/check_target_table.cmake).
set(release-port targets cmake/toolchains/targets.txt "arm64          release ci "
  "arm64          release ports ")
set(no-emulator targets cmake/toolchains/targets.txt "g++-s390x-linux-gnu,qemu-user-static"
  "g++-s390x-linux-gnu")
set(undocumented-target targets docs/platforms.md "\n| riscv64 " "\n| riscv-sixty-four ")
# The release script's refusals (cmake/vmqRelease.cmake), in a clone whose
# next version is otherwise ready: a fifth item is the date it is given.
set(dirty-tree release README.md "" "\nAn edit that is not the release's.\n" "")
set(date-after-today release "" "" "" "9999-12-31")

if(NOT DEFINED ${FAULT})
  message(FATAL_ERROR "planted: no fault named '${FAULT}'")
endif()
list(GET ${FAULT} 0 judge)
list(GET ${FAULT} 1 file)
list(GET ${FAULT} 2 old)
list(GET ${FAULT} 3 new)
set(date "")
list(LENGTH ${FAULT} count)
if(count GREATER 4)
  list(GET ${FAULT} 4 date)
endif()
foreach(var old new)
  string(REPLACE "\\n" "\n" ${var} "${${var}}")
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
if(judge STREQUAL "release")
  # A clone of HEAD with the next patch version and an entry to release, so
  # that the planted fault is the only reason to refuse.
  find_program(GIT git REQUIRED)
  set(git "${GIT}" -C "${WORK_DIR}" -c user.name=vmq -c user.email=judges@vmq.invalid)
  execute_process(COMMAND "${GIT}" clone -q "${SOURCE_DIR}" "${WORK_DIR}" COMMAND_ERROR_IS_FATAL ANY)
  # The release script and the check it runs as the work tree has them,
  # not as HEAD does: it is the work tree's script that is judged.
  foreach(script cmake/vmqRelease.cmake tests/install/check_versions.cmake)
    configure_file("${SOURCE_DIR}/${script}" "${WORK_DIR}/${script}" COPYONLY)
  endforeach()
  file(READ "${WORK_DIR}/CHANGELOG.md" text)
  string(REPLACE "\n## Unreleased\n" "\n## Unreleased\n\n- A release the judges' test makes.\n"
    text "${text}")
  file(WRITE "${WORK_DIR}/CHANGELOG.md" "${text}")
  execute_process(COMMAND ${git} commit -q -am "An entry to release, the release script as it is"
    COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${WORK_DIR}/CMakeLists.txt" text)
  string(REGEX MATCH "\n  VERSION ([0-9]+\\.[0-9]+)\\.([0-9]+)\n" line "${text}")
  math(EXPR patch "${CMAKE_MATCH_2} + 1")
  string(REPLACE "${line}" "\n  VERSION ${CMAKE_MATCH_1}.${patch}\n" text "${text}")
  file(WRITE "${WORK_DIR}/CMakeLists.txt" "${text}")
else()
  if(judge STREQUAL "contract")
    set(copies cdf/exponential.h cdf/exponential_words.txt)
  else()
    set(copies cmake/toolchains docs/platforms.md)
  endif()
  foreach(copy IN LISTS copies)
    get_filename_component(parent "${WORK_DIR}/${copy}" DIRECTORY)
    file(COPY "${SOURCE_DIR}/${copy}" DESTINATION "${parent}")
  endforeach()
endif()
if(file STREQUAL "")
  set(text "")
else()
  file(READ "${WORK_DIR}/${file}" text)
endif()
if(old STREQUAL "")
  string(APPEND text "${new}")
else()
  string(FIND "${text}" "${old}" at)
  if(at LESS 0)
    message(FATAL_ERROR "planted: ${file} no longer has the text the fault ${FAULT} replaces: "
      "'${old}' (update the fault)")
  endif()
  string(REPLACE "${old}" "${new}" text "${text}")
endif()
if(NOT file STREQUAL "")
  file(WRITE "${WORK_DIR}/${file}" "${text}")
endif()

if(judge STREQUAL "release")
  set(DATE "${date}")
  include("${WORK_DIR}/cmake/vmqRelease.cmake")
elseif(judge STREQUAL "contract")
  include("${SOURCE_DIR}/cmake/vmqContract.cmake")
  vmq_contract_read(HEADER "${WORK_DIR}/cdf/exponential.h" OUTPUT_DIR "${WORK_DIR}/contract")
else()
  set(SOURCE_DIR "${WORK_DIR}")
  include("${CMAKE_CURRENT_LIST_DIR}/../docs/check_target_table.cmake")
endif()
message(STATUS "planted: the judge let the fault ${FAULT} through")
