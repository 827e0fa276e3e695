# SPDX-License-Identifier: MIT
#
# Builds tests/install/msvc_consumer.c as an MSVC user would, against the
# vmq that install.shared installed under PREFIX (its header, vmq.lib), and
# runs it with the DLL on its search path.
#
#   cmake -DCLANG_CL=clang-cl -DLLD_LINK=lld-link -DPREFIX=... -DWORK_DIR=...
#         -DSOURCE=msvc_consumer.c -DSYSTEM_LIBS="libmsvcrt.a;libkernel32.a"
#         -DRUN="emulator" -P check_msvc_consumer.cmake

cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/../abi/abi_tools.cmake")
abi_require(check_msvc_consumer CLANG_CL LLD_LINK PREFIX WORK_DIR SOURCE SYSTEM_LIBS RUN)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(ENV{VMQ_RUNTIME_PATH} "${PREFIX}/bin")
# clang-cl reads a path that starts with / as an option: the source comes
# after --.
run_tool(out ${CLANG_CL} --target=x86_64-pc-windows-msvc /nologo /W4 /WX /c /DVMQ_SHARED
  "/I${PREFIX}/include" "/Fo${WORK_DIR}/consumer.obj" -- "${SOURCE}")
run_tool(out ${LLD_LINK} /nologo "/out:${WORK_DIR}/consumer.exe" /entry:main /subsystem:console
  /nodefaultlib "${WORK_DIR}/consumer.obj" "${PREFIX}/lib/vmq.lib" ${SYSTEM_LIBS})
run_tool(out ${RUN} "${WORK_DIR}/consumer.exe")
message(STATUS "MSVC-ABI consumer, linked with vmq.lib: ${out}")
