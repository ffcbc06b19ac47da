# Builds DeclaredHost.cpp as a host made with Microsoft's C++ ABI (clang-cl,
# freestanding: its own entry point, kernel32 only), links it with lld-link
# against the installed bxpicbuf.lib, and runs it beside the installed DLL
# under Wine. The host checks its own hash.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCOLOR_KIND=struct|class
#         -DCLANG_CL=... -DLLD_LINK=... -DDLLTOOL=... -DWINE=... -DWINEPREFIX=...
#         -P RunMsvcHost.cmake
cmake_minimum_required(VERSION 3.20)

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGV}\n${out}${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
if(NOT EXISTS ${prefix}/lib/bxpicbuf.lib)
  message(FATAL_ERROR "the install holds no lib/bxpicbuf.lib")
endif()

# The three kernel32 functions the host calls, as an import library of our own.
file(WRITE ${WORK_DIR}/kernel32.def "LIBRARY kernel32.dll\nEXPORTS\n    ExitProcess\n    GetStdHandle\n    WriteFile\n")
run(${DLLTOOL} -m i386:x86-64 -d ${WORK_DIR}/kernel32.def -l ${WORK_DIR}/kernel32.lib)

run(${CLANG_CL} --target=x86_64-pc-windows-msvc /nologo /std:c++17 /O2 /GS- /Zl /c
    -DBX_FREESTANDING -DBX_COLOR_KIND=${COLOR_KIND} /I${SOURCE_DIR}/cmake/abi
    /Fo${WORK_DIR}/host.obj /Tp${SOURCE_DIR}/tests/host/declared/DeclaredHost.cpp)
run(${LLD_LINK} /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib
    ${WORK_DIR}/host.obj ${prefix}/lib/bxpicbuf.lib ${WORK_DIR}/kernel32.lib /out:${WORK_DIR}/host.exe)
file(COPY ${prefix}/bin/bxpicbuf.dll DESTINATION ${WORK_DIR})

run(${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    ${WINE} ${WORK_DIR}/host.exe)
message(STATUS "${last_output}")
if(NOT last_output MATCHES " ok\n")
  message(FATAL_ERROR "the Microsoft-ABI host did not get the bytes of the Linux build")
endif()
