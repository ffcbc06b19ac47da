#!/usr/bin/env bash
# Builds bxpicbuf and runs every test: a Release build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, a short run of every fuzz
# target with the regression inputs and the 16-thread test under
# ThreadSanitizer, the unit tests under valgrind, then the Windows build of
# the library and its tests under Wine. Installs what is missing on a fresh
# Debian machine first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/ensure-packages.sh cmake make g++ libgtest-dev libgmock-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libcli11-dev pkg-config

run_suite() {  # build-dir, cmake options...
  local dir=$1; shift
  echo "== $dir"
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build/release -DCMAKE_BUILD_TYPE=Release -DBXPICBUF_TESTS=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBXPICBUF_SANITIZE=ON -DBXPICBUF_TESTS=ON

echo "== fuzz smoke run and thread test"
bash scripts/fuzz-smoke.sh
echo "== valgrind"
bash scripts/valgrind.sh
echo "== build/windows"
bash scripts/windows.sh
