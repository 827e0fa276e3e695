# SPDX-License-Identifier: MIT
#
# Binary archives of the install tree from `cmake --build build --target
# package` (or cpack): a tarball on Linux, a ZIP on Windows, no sources.
# Debian packages are built from debian/ with dpkg-buildpackage, the one
# way this project makes .deb files.

set(CPACK_PACKAGE_NAME vmq)
set(CPACK_PACKAGE_VENDOR "The vmq developers")
set(CPACK_PACKAGE_CONTACT "The vmq developers <maintainers@vmq.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
if(WIN32)
  set(CPACK_GENERATOR ZIP)  # bin/libvmq-1.dll, lib/libvmq.dll.a, include/, ...
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)  # one tree, runtime and devel together

include(CPack)
