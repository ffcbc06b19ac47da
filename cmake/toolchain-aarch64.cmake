# Cross build for 64-bit ARM Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu). Programs built here run under qemu-aarch64
# (package qemu-user), which CTest uses as the emulator for every test
# program, with the target's libraries from /usr/aarch64-linux-gnu.
#
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake
#
# or simply: cmake --workflow --preset aarch64
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(BXPICBUF_AARCH64_PREFIX aarch64-linux-gnu CACHE STRING "Target triplet of the AArch64 cross tools")
find_program(CMAKE_C_COMPILER NAMES ${BXPICBUF_AARCH64_PREFIX}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${BXPICBUF_AARCH64_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${BXPICBUF_AARCH64_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(BXPICBUF_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(BXPICBUF_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BXPICBUF_QEMU_AARCH64} -L /usr/${BXPICBUF_AARCH64_PREFIX})
elseif(NOT CMAKE_IN_TRY_COMPILE)
  message(STATUS "qemu-aarch64 not found: the test programs are built but cannot be run here")
endif()
