# SPDX-License-Identifier: MIT
#
# Install rules: the header, the library, a relocatable CMake package and a
# relocatable pkg-config file. Components: "runtime" holds only the versioned
# shared object; "devel" holds everything a build against vmq needs.

include(CMakePackageConfigHelpers)

set(VMQ_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/vmq" CACHE STRING
  "Where the CMake package is installed, relative to the prefix")
set(VMQ_PKGCONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig" CACHE STRING
  "Where vmq.pc is installed, relative to the prefix")

# Each kind has its own export, so that a static and a shared install into
# one prefix keep each other's targets (vmqConfig.cmake picks between them).
if(BUILD_SHARED_LIBS)
  set(vmq_kind Shared)
else()
  set(vmq_kind Static)
endif()
string(TOLOWER "${vmq_kind}" vmq_kind_lower)
set_target_properties(vmq PROPERTIES EXPORT_NAME vmq_${vmq_kind_lower})
install(TARGETS vmq EXPORT vmq${vmq_kind}Targets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    COMPONENT runtime NAMELINK_COMPONENT devel
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT devel
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime)
if(vmq_msvc_import_library)
  install(FILES "${vmq_msvc_import_library}" "${vmq_def}"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT devel)
endif()
install(FILES cdf/exponential.h
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/vmq/cdf" COMPONENT devel)

install(EXPORT vmq${vmq_kind}Targets NAMESPACE vmq::
  DESTINATION "${VMQ_CMAKE_DIR}" COMPONENT devel)
configure_package_config_file(cmake/vmqConfig.cmake.in
  "${PROJECT_BINARY_DIR}/vmqConfig.cmake"
  INSTALL_DESTINATION "${VMQ_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/vmqConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/vmqConfig.cmake"
  "${PROJECT_BINARY_DIR}/vmqConfigVersion.cmake"
  DESTINATION "${VMQ_CMAKE_DIR}" COMPONENT devel)

# pkg-config: by default the prefix is found from the .pc file's own place,
# so the installed tree can be moved as a whole. A distribution turns that
# off: with the install prefix written out, the paths are canonical, and
# pkg-config drops -I/usr/include and -L/usr/lib/<triplet> as system paths.
option(VMQ_PKGCONFIG_RELOCATABLE
  "Write vmq.pc with paths relative to its own place (\${pcfiledir})" ON)
if(VMQ_PKGCONFIG_RELOCATABLE)
  file(RELATIVE_PATH vmq_prefix_from_pcdir "/prefix/${VMQ_PKGCONFIG_DIR}" "/prefix")
  string(REGEX REPLACE "/$" "" vmq_prefix_from_pcdir "${vmq_prefix_from_pcdir}")
  set(VMQ_PC_PREFIX "\${pcfiledir}/${vmq_prefix_from_pcdir}")
else()
  set(VMQ_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
set(VMQ_PC_CFLAGS "")
if(BUILD_SHARED_LIBS)
  set(VMQ_PC_CFLAGS " -DVMQ_SHARED")
endif()
# What the library itself links: for a shared library only a static link
# needs it (Libs.private, pkg-config --static); a static-only install has
# no other way to pass it on, so it goes in Libs.
set(VMQ_PC_LIBS "")
set(VMQ_PC_LIBS_PRIVATE "")
if(VMQ_LINK_LIBM AND BUILD_SHARED_LIBS)
  set(VMQ_PC_LIBS_PRIVATE "-lm")
elseif(VMQ_LINK_LIBM)
  set(VMQ_PC_LIBS " -lm")
endif()
configure_file(cmake/vmq.pc.in "${PROJECT_BINARY_DIR}/vmq.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/vmq.pc"
  DESTINATION "${VMQ_PKGCONFIG_DIR}" COMPONENT devel)
install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT runtime)
