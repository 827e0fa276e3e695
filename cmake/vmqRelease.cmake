# SPDX-License-Identifier: MIT
#
# Makes a release of the version project(VERSION) says, in one step: every
# other copy of the version follows it. Set the version in CMakeLists.txt,
# then, from the root of a clean clone:
#
#   cmake [-DDATE=YYYY-MM-DD] -P cmake/vmqRelease.cmake
#
# It refuses a work tree with other changes, a version that is not newer
# than the last release, a date that is not after the last release's or is
# after today, a release with no entries under "## Unreleased" in
# CHANGELOG.md, and a release half done (some copies already at the new
# version, others not). Then it:
#   - moves CHANGELOG.md's "## Unreleased" entries under "## X.Y.Z — DATE",
#     leaving an empty "## Unreleased";
#   - adds debian/changelog's entry X.Y.Z-1 (the first line of each
#     CHANGELOG entry), dated DATE at 00:00 UTC, by debian/control's
#     maintainer: no build made on that day or later is before it;
#   - drops the lintian override that only a first upload needs;
#   - rewrites every older X.Y.Z of the README to X.Y.Z, and the man page's
#     date to DATE;
#   - checks that every copy agrees (tests/install/check_versions.cmake).
# It commits nothing: review the change, commit it as "Release X.Y.Z", tag
# vX.Y.Z, and make the tarball (docs/development.md#making-a-release).

cmake_minimum_required(VERSION 3.20)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT DATE)
  string(TIMESTAMP DATE "%Y-%m-%d" UTC)
endif()
if(NOT DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "release: DATE must be YYYY-MM-DD, not '${DATE}'")
endif()
set(year ${CMAKE_MATCH_1})
math(EXPR month "1${CMAKE_MATCH_2} - 100")
math(EXPR day "1${CMAKE_MATCH_3} - 100")

function(refuse)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "release: ${text}")
endfunction()

file(STRINGS "${root}/CMakeLists.txt" line REGEX "^  VERSION [0-9]+\\.[0-9]+\\.[0-9]+$")
string(REGEX REPLACE "^  VERSION " "" version "${line}")
if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  refuse("CMakeLists.txt's project() has no VERSION X.Y.Z line")
endif()

find_program(GIT git)
if(NOT GIT)
  refuse("git is not installed (Debian: git)")
endif()
execute_process(COMMAND "${GIT}" -C "${root}" status --porcelain --untracked-files=no
  OUTPUT_VARIABLE changes RESULT_VARIABLE rc)
string(REGEX REPLACE "(^|\n) M CMakeLists.txt(\n|$)" "\\1" changes "${changes}")
string(STRIP "${changes}" changes)
if(NOT rc EQUAL 0 OR NOT changes STREQUAL "")
  refuse("the work tree has changes besides CMakeLists.txt's version (commit or drop them):\n"
    "${changes}")
endif()
execute_process(COMMAND "${GIT}" -C "${root}" rev-parse -q --verify "refs/tags/v${version}"
  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
if(rc EQUAL 0)
  refuse("the tag v${version} exists: ${version} is released")
endif()

# The last release, and what is unreleased.
file(READ "${root}/CHANGELOG.md" changelog)
if(NOT changelog MATCHES "\n## ([0-9]+\\.[0-9]+\\.[0-9]+)")
  refuse("CHANGELOG.md has no released version")
endif()
set(last "${CMAKE_MATCH_1}")
file(STRINGS "${root}/debian/changelog" debian_top LIMIT_COUNT 1)
string(REGEX REPLACE "^vmq \\(([^)-]+)-[^)]*\\).*" "\\1" debian_last "${debian_top}")
if(last STREQUAL version OR debian_last STREQUAL version)
  refuse("CHANGELOG.md says ${last} and debian/changelog ${debian_last}: ${version} is released "
    "there already, or half released (finish or undo that by hand)")
endif()
if(NOT version VERSION_GREATER last)
  refuse("${version} is not newer than the last release, ${last}")
endif()
if(NOT debian_last STREQUAL last)
  refuse("CHANGELOG.md's last release is ${last}, debian/changelog's ${debian_last}")
endif()
# Each release is dated after the last: lintian refuses a Debian changelog
# entry that is not newer than the one before it (and every entry is
# stamped at the start of its day, 00:00 UTC, so two on one day are not).
# Nor is it dated after today: the entry's time becomes SOURCE_DATE_EPOCH,
# which clamps the packages' file times only where it is not in the future,
# so a build made before that day would not be reproducible.
string(TIMESTAMP today "%Y-%m-%d" UTC)
if(DATE STRGREATER today)
  refuse("${DATE} is after today, ${today}: the packages of a release dated in the future are not "
    "reproducible until that day")
endif()
if(changelog MATCHES "\n## ${last} — ([0-9-]+)\n")
  set(last_date "${CMAKE_MATCH_1}")
  if(NOT DATE STRGREATER last_date)
    refuse("${DATE} is not after ${last}'s date, ${last_date}: a Debian changelog entry must be "
      "newer than the last (give -DDATE=YYYY-MM-DD)")
  endif()
endif()
string(FIND "${changelog}" "\n## Unreleased\n" start)
string(FIND "${changelog}" "\n## ${last}" end)
if(start LESS 0 OR end LESS start)
  refuse("CHANGELOG.md has no \"## Unreleased\" section above ${last}")
endif()
math(EXPR body_start "${start} + 15")
math(EXPR body_length "${end} - ${body_start}")
string(SUBSTRING "${changelog}" ${body_start} ${body_length} unreleased)
string(STRIP "${unreleased}" unreleased)
if(unreleased STREQUAL "")
  refuse("nothing is under \"## Unreleased\" in CHANGELOG.md")
endif()

# CHANGELOG.md: the entries under the version and the date.
string(SUBSTRING "${changelog}" 0 ${start} head)
string(SUBSTRING "${changelog}" ${end} -1 tail)
file(WRITE "${root}/CHANGELOG.md"
  "${head}\n## Unreleased\n\n## ${version} — ${DATE}\n\n${unreleased}\n${tail}")

# debian/changelog: the first sentence of each entry, wrapped at 76.
# (Semicolons travel as \x1f: to CMake they separate a list's items.)
function(wrap out text)
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  string(REPLACE " " ";" words "${text}")
  set(lines "")
  set(line "  *")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(length GREATER 76)
      string(APPEND lines "${line}\n")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  string(ASCII 31 unit)
  string(ASCII 59 semicolon)
  string(REPLACE "${unit}" "${semicolon}" text "${lines}${line}\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
string(ASCII 31 unit)
string(REPLACE ";" "${unit}" unreleased "${unreleased}")
string(REGEX REPLACE "\n- " ";" entries "\n${unreleased}")
list(FILTER entries EXCLUDE REGEX "^[ \n]*$")
set(items "")
wrap(item "New upstream release ${version}${unit} upstream's CHANGELOG.md has every change.")
string(APPEND items "${item}")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "\n" " " entry "${entry}")
  string(REGEX MATCH "^([^.]|\\.[^ ])*\\.( |$)" sentence "${entry}")
  if(sentence STREQUAL "")
    set(sentence "${entry}")
  endif()
  string(STRIP "${sentence}" sentence)
  wrap(item "${sentence}")
  string(APPEND items "${item}")
endforeach()
# The day of the week (Zeller), for the RFC 5322 date.
set(y ${year})
set(m ${month})
if(m LESS 3)
  math(EXPR m "${m} + 12")
  math(EXPR y "${y} - 1")
endif()
math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + 6) % 7")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR month_index "${month} - 1")
list(GET months ${month_index} month_name)
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
list(GET weekdays ${weekday} weekday_name)
file(STRINGS "${root}/debian/control" maintainer REGEX "^Maintainer: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Maintainer: " "" maintainer "${maintainer}")
file(READ "${root}/debian/changelog" debian_changelog)
file(WRITE "${root}/debian/changelog"
  "vmq (${version}-1) unstable; urgency=medium\n\n${items}\n -- ${maintainer}  ${weekday_name}, "
  "${day} ${month_name} ${year} 00:00:00 +0000\n\n${debian_changelog}")

# A later upload closes no ITP: the override of the first one goes.
file(GLOB overrides "${root}/debian/*.lintian-overrides")
foreach(file IN LISTS overrides)
  file(READ "${file}" text)
  string(REGEX REPLACE "# No ITP bug has been filed for vmq, so the first upload can close none[^\n]*\n(#[^\n]*\n)*[^\n]*initial-upload-closes-no-bugs[^\n]*\n" "" text "${text}")
  string(STRIP "${text}" stripped)
  if(stripped STREQUAL "")
    file(REMOVE "${file}")
  else()
    file(WRITE "${file}" "${text}")
  endif()
endforeach()

# The README's copies of the version, and the man page's date.
file(READ "${root}/README.md" readme)
string(REPLACE "${last}" "${version}" readme "${readme}")
file(WRITE "${root}/README.md" "${readme}")
file(READ "${root}/docs/man/vmq_cdf_exponential_P.3.in" page)
string(REGEX REPLACE "(\n\\.TH [A-Z_]+ 3 )[0-9-]+ " "\\1${DATE} " page "${page}")
file(WRITE "${root}/docs/man/vmq_cdf_exponential_P.3.in" "${page}")

execute_process(COMMAND "${CMAKE_COMMAND}" -DVERSION=${version} -DSOURCE_DIR=${root}
  -P "${root}/tests/install/check_versions.cmake" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  refuse("the copies of the version still disagree (above): the release is not complete")
endif()
message(STATUS "release ${version}, ${DATE}: CHANGELOG.md, debian/changelog, the README and the man "
  "page follow CMakeLists.txt. Review, commit as \"Release ${version}\", tag v${version}, then "
  "make the tarball and the packages (docs/development.md#making-a-release).")
