# SPDX-License-Identifier: MIT
#
# Release artefacts from `cmake --build build --target package` (or cpack):
# - Debian packages in the usual split: libvmqN (the versioned shared
#   object) and libvmq-dev (header, unversioned link, CMake package,
#   pkg-config file, man pages);
# - a binary tarball of the whole install tree, without sources.

set(CPACK_PACKAGE_NAME vmq)
set(CPACK_PACKAGE_VENDOR "The vmq developers")
set(CPACK_PACKAGE_CONTACT "The vmq developers <maintainers@vmq.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
if(WIN32)
  set(CPACK_GENERATOR ZIP)  # the install tree: bin/libvmq-1.dll, lib/, include/
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_COMPONENTS_ALL runtime devel)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libvmq${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "exponential distribution CDF, both tails, with a C ABI\n \
vmq_cdf_exponential_P and vmq_cdf_exponential_Q give Pr(X <= x) and\n \
Pr(X > x) for an exponential distribution with mean mu.\n \
.\n \
This package holds the shared library.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_DEVEL_PACKAGE_NAME libvmq-dev)
set(CPACK_DEBIAN_DEVEL_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVEL_DESCRIPTION
  "exponential distribution CDF, both tails, with a C ABI - development files\n \
The header, the link-time library, the CMake package, the pkg-config file\n \
and the man pages for libvmq.")
set(CPACK_DEBIAN_DEVEL_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${PROJECT_VERSION})")

# The tarball holds both components in one tree.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

include(CPack)
