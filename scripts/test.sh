#!/usr/bin/env bash
# Builds bxpicbuf and runs every test, each step a CMake workflow preset
# where there is one: a Release build (release), the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer (asan), the check that no
# code built for one instruction set shares a weak symbol with other code
# (isolation), a short run of every fuzz target with the regression inputs
# and the 16-thread test under ThreadSanitizer, the Python package's tests
# (scripts/python-test.sh), the unit tests under
# valgrind, the unit tests of the 64-bit ARM build under qemu-aarch64
# (aarch64), then the Windows build of the library and its tests under Wine
# (windows). Installs what is missing on a fresh Debian machine first.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

bash scripts/ensure-packages.sh cmake make g++ binutils libgtest-dev libgmock-dev libpng-dev libjpeg62-turbo-dev \
  libtiff-dev libdeflate-dev libzstd-dev libcli11-dev pkg-config

for preset in release asan isolation; do
  echo "== $preset"
  cmake --workflow --preset "$preset" </dev/null
done

echo "== python"
bash scripts/python-test.sh
echo "== fuzz smoke run and thread test"
bash scripts/fuzz-smoke.sh
echo "== valgrind"
bash scripts/valgrind.sh
echo "== aarch64"
bash scripts/ensure-packages.sh g++-aarch64-linux-gnu qemu-user googletest
cmake --workflow --preset aarch64 </dev/null
echo "== build/windows"
bash scripts/windows.sh
