# Cross build for 64-bit Windows on x86-64 with Debian's mingw-w64 compiler
# (package g++-mingw-w64-x86-64-posix). Programs built here run under Wine
# (package wine64), which CTest uses as the emulator for every test program.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
#
# or simply: cmake --workflow --preset windows
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BXPICBUF_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triplet of the mingw-w64 cross tools")
find_program(CMAKE_C_COMPILER NAMES ${BXPICBUF_MINGW_PREFIX}-gcc-posix ${BXPICBUF_MINGW_PREFIX}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${BXPICBUF_MINGW_PREFIX}-g++-posix ${BXPICBUF_MINGW_PREFIX}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${BXPICBUF_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BXPICBUF_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC does not keep the Windows x64 stack 32-byte aligned for AVX values it
# spills there, yet may spill them with aligned moves, which fault on a
# misaligned slot. The assembler turns every aligned vector move into its
# unaligned form (same speed on aligned data, same results), so no such fault
# can occur in the AVX2 paths.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# Programs carry their C++ runtime inside, so Wine needs no mingw DLLs on its
# path; a test program then loads nothing but bxpicbuf.dll and system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine's own loader: /usr/bin/wine is a wrapper that prefers a 32-bit Wine.
find_program(BXPICBUF_WINE NAMES wine64 wine HINTS /usr/lib/wine /usr/lib64/wine)
if(BXPICBUF_WINE)
  # A Wine prefix of the build's own, made on first use: tests never touch
  # the user's ~/.wine, and deleting the build directory removes it. No
  # display is needed for console programs; Mono and Gecko are not wanted.
  set(BXPICBUF_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "Wine prefix in which the tests run")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${BXPICBUF_WINEPREFIX} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${BXPICBUF_WINE})
elseif(NOT CMAKE_IN_TRY_COMPILE)
  message(STATUS "Wine not found: the test programs are built but cannot be run here")
endif()
