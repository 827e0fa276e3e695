# SPDX-License-Identifier: MIT
#
# Section 3 man pages, stamped with the project version, in
# ${PROJECT_BINARY_DIR}/man/man3 (where the tests render them) and installed
# with the development files.

set(VMQ_MAN_DIR "${PROJECT_BINARY_DIR}/man")
configure_file(docs/man/vmq_cdf_exponential_P.3.in
  "${VMQ_MAN_DIR}/man3/vmq_cdf_exponential_P.3" @ONLY)
configure_file(docs/man/vmq_cdf_exponential_Q.3
  "${VMQ_MAN_DIR}/man3/vmq_cdf_exponential_Q.3" COPYONLY)

if(VMQ_INSTALL)
  install(FILES "${VMQ_MAN_DIR}/man3/vmq_cdf_exponential_P.3"
    "${VMQ_MAN_DIR}/man3/vmq_cdf_exponential_Q.3"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man3" COMPONENT devel)
endif()
