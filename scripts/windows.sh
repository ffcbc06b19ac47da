#!/usr/bin/env bash
# Builds bxpicbuf.dll for 64-bit Windows with the mingw-w64 cross compiler and
# runs every test under Wine: cmake --workflow --preset windows.
#
# Installs what is missing on a Debian machine first (the cross compiler,
# Wine, GoogleTest's sources). Needs no display and no input. The tests run
# in a Wine prefix of their own inside the build directory (build/windows).
# A failed test is run once more (the test preset's "until-pass" of 2): on a
# loaded machine Wine itself now and then loses a test program's connection
# to its server; the tests are deterministic, so a fault of ours fails twice.
#
#   scripts/windows.sh            configure, build and test
#   scripts/windows.sh --fresh    start from an empty build directory
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-packages.sh cmake make g++-mingw-w64-x86-64-posix wine64 wine googletest \
  clang-14 clang-tools-14 lld-14 llvm-14

if [ "${1:-}" = "--fresh" ]; then
  rm -rf build/windows
fi

# The test programs get these through CMake's emulator setting as well; they
# are exported for any Wine process started outside CTest.
export WINEPREFIX="$PWD/build/windows/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

start=$(date +%s)
status=0
cmake --workflow --preset windows </dev/null || status=$?
echo "windows.sh: cmake --workflow --preset windows took $(($(date +%s) - start)) s (exit $status)"
exit $status
