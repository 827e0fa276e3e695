# SPDX-License-Identifier: MIT
#
# vmq_warnings: the warning set every target of this project is built with.
# Warnings as errors come from the caller (CFLAGS/CXXFLAGS=-Werror, as CI does).

add_library(vmq_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(vmq_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wdouble-promotion)
elseif(MSVC)
  target_compile_options(vmq_warnings INTERFACE /W4)
endif()
