#!/usr/bin/env bash
# Builds bxpicbuf and runs every test: a Release build, then the same tests
# under AddressSanitizer + UndefinedBehaviorSanitizer. Installs what is
# missing on a fresh Debian machine first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/ensure-packages.sh cmake make g++ libgtest-dev libgmock-dev libpng-dev pkg-config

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
