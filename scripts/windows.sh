#!/usr/bin/env bash
# Builds bxpicbuf.dll for 64-bit Windows with the mingw-w64 cross compiler and
# runs every test under Wine: cmake --workflow --preset windows.
#
# Installs what is missing with apt-get (Debian; needs root): the cross
# compiler, Wine and GoogleTest's sources. Needs no display and no input.
# The tests run in a Wine prefix inside the build directory (build/windows).
#
#   scripts/windows.sh            configure, build and test
#   scripts/windows.sh --fresh    start from an empty build directory
set -euo pipefail

cd "$(dirname "$0")/.."

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || need+=(wine64 wine)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
if [ ${#need[@]} -gt 0 ]; then
  echo "windows.sh: installing ${need[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${need[@]}" </dev/null
fi

if [ "${1:-}" = "--fresh" ]; then
  rm -rf build/windows
fi

# The test programs get these through CMake's emulator setting as well; they
# are exported here for any Wine process started outside CTest.
export WINEPREFIX="$PWD/build/windows/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

start=$(date +%s)
status=0
cmake --workflow --preset windows </dev/null || status=$?
echo "windows.sh: cmake --workflow --preset windows took $(( $(date +%s) - start )) s (exit $status)"
exit $status
