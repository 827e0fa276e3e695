# SPDX-License-Identifier: MIT
#
# Fails unless every relative link of the repository's Markdown files
# resolves: the file exists and, for file.md#anchor (or #anchor alone), the
# file has a heading with that anchor as GitHub makes it (lower case, spaces
# to hyphens, other punctuation dropped). References such as
# docs/development.md#making-a-release in the code's comments and messages
# are checked the same way. Links inside fenced code blocks are text, not
# links; web links are not fetched.
#
#   cmake -DSOURCE_DIR=path -P check_links.cmake

cmake_minimum_required(VERSION 3.20)

set(errors "")

# read_lines(OUT FILE): FILE's lines as a list, with the characters a CMake
# list cannot hold ([, ], ;) replaced by <LB>, <RB>, <SC>.
function(read_lines out file)
  file(READ "${file}" text)
  string(REPLACE "[" "<LB>" text "${text}")
  string(REPLACE "]" "<RB>" text "${text}")
  string(REPLACE ";" "<SC>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# anchors_of(OUT FILE): the anchors of FILE's headings, outside code blocks.
function(anchors_of out file)
  read_lines(lines "${file}")
  set(anchors "")
  set(fenced FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^```")
      if(fenced)
        set(fenced FALSE)
      else()
        set(fenced TRUE)
      endif()
    elseif(NOT fenced AND line MATCHES "^#+ +(.*)$")
      string(TOLOWER "${CMAKE_MATCH_1}" slug)
      string(REGEX REPLACE "<(LB|RB|SC)>" "" slug "${slug}")
      string(REGEX REPLACE "[^a-z0-9 _-]" "" slug "${slug}")
      string(REPLACE " " "-" slug "${slug}")
      list(APPEND anchors "${slug}")
    endif()
  endforeach()
  set(${out} "${anchors}" PARENT_SCOPE)
endfunction()

# check_target(WHERE FROM_DIR TARGET): TARGET (path[#anchor]) resolves from
# FROM_DIR; WHERE names the place for the message.
function(check_target where from_dir target from_file)
  string(REGEX MATCH "^([^#]*)(#(.*))?$" _ "${target}")
  set(path "${CMAKE_MATCH_1}")
  set(anchor "${CMAKE_MATCH_3}")
  if(path STREQUAL "")
    set(file "${from_file}")
  else()
    get_filename_component(file "${from_dir}/${path}" ABSOLUTE)
  endif()
  if(NOT EXISTS "${file}")
    set(errors "${errors}${where}: ${target}: there is no ${path}\n" PARENT_SCOPE)
    return()
  endif()
  if(NOT anchor STREQUAL "")
    if(NOT file MATCHES "\\.md$")
      set(errors "${errors}${where}: ${target}: an anchor in a file that is not Markdown\n"
        PARENT_SCOPE)
      return()
    endif()
    anchors_of(anchors "${file}")
    if(NOT anchor IN_LIST anchors)
      set(errors "${errors}${where}: ${target}: ${path} has no heading with the anchor #${anchor}\n"
        PARENT_SCOPE)
    endif()
  endif()
endfunction()

file(GLOB markdown "${SOURCE_DIR}/*.md" "${SOURCE_DIR}/docs/*.md")
set(link_count 0)
foreach(file IN LISTS markdown)
  file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
  get_filename_component(dir "${file}" DIRECTORY)
  read_lines(lines "${file}")
  set(fenced FALSE)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^```")
      if(fenced)
        set(fenced FALSE)
      else()
        set(fenced TRUE)
      endif()
      continue()
    endif()
    if(fenced)
      continue()
    endif()
    # Inline code is text too: `[x](y)` is not a link.
    string(REGEX REPLACE "`[^`]*`" "" prose "${line}")
    string(REGEX MATCHALL "<RB>\\(([^) ]+)\\)" links "${prose}")
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^<RB>\\(|\\)$" "" target "${link}")
      if(target MATCHES "^(https?|mailto):")
        continue()
      endif()
      math(EXPR link_count "${link_count} + 1")
      check_target("${name}:${number}" "${dir}" "${target}" "${file}")
    endforeach()
  endforeach()
endforeach()

# References to the docs from the code: comments, messages, scripts.
# Only the source directories: a recursive pattern at the top would also
# read the build trees inside the source tree, which change while it runs.
file(GLOB_RECURSE code
  "${SOURCE_DIR}/cmake/*" "${SOURCE_DIR}/cdf/*" "${SOURCE_DIR}/tests/*" "${SOURCE_DIR}/bench/*"
  "${SOURCE_DIR}/examples/*" "${SOURCE_DIR}/.ci/*" "${SOURCE_DIR}/debian/*")
list(APPEND code "${SOURCE_DIR}/CMakeLists.txt")
set(reference_count 0)
foreach(file IN LISTS code)
  if(file MATCHES "\\.(png|svg|gz|xz)$")
    continue()
  endif()
  file(STRINGS "${file}" references REGEX "docs/[a-z]+\\.md#")
  foreach(line IN LISTS references)
    string(REGEX MATCHALL "docs/[a-z]+\\.md#[a-z0-9_-]+" targets "${line}")
    foreach(target IN LISTS targets)
      file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
      math(EXPR reference_count "${reference_count} + 1")
      check_target("${name}" "${SOURCE_DIR}" "${target}" "")
    endforeach()
  endforeach()
endforeach()

if(link_count LESS 20)
  string(APPEND errors "only ${link_count} links in ${SOURCE_DIR}'s Markdown: is this the right tree?\n")
endif()
if(errors)
  message(FATAL_ERROR "check_links:\n${errors}")
endif()
message(STATUS "check_links: ${link_count} links and ${reference_count} references from the code "
  "resolve")
