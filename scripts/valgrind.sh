#!/usr/bin/env bash
# Every unit test program under valgrind memcheck: no error and no leak.
# Builds without sanitizers (valgrind does not combine with them).
# A test program's own replacement of operator new (used to make allocations
# fail) is left in place rather than intercepted, and GoogleTest's raw-byte
# printing of test parameters, padding included, is suppressed
# (scripts/valgrind.supp). Tests named "*Exhaustively*" (a second or more
# natively, every input of a routine) are left to the other runs.
# Usage: scripts/valgrind.sh [build dir, default build/valgrind]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/valgrind}
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

bash scripts/ensure-packages.sh cmake make g++ libgtest-dev libgmock-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libdeflate-dev libzstd-dev libcli11-dev pkg-config valgrind
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBXPICBUF_SANITIZE=OFF >/dev/null
cmake --build "$dir" -j "$jobs"

failed=0
for prog in "$dir"/tests/test_*; do
  [ -x "$prog" ] || continue
  log=$dir/$(basename "$prog").valgrind.log
  if valgrind --quiet --error-exitcode=99 --suppressions=scripts/valgrind.supp \
       --soname-synonyms=somalloc=nouserintercepts \
       --leak-check=full --show-leak-kinds=definite,indirect,possible \
       --errors-for-leak-kinds=definite,indirect,possible --log-file="$log" "$prog" \
       --gtest_filter='-*Exhaustively*' >/dev/null 2>&1; then
    echo "ok      $(basename "$prog")"
  else
    echo "FAILED  $(basename "$prog") (log: $log)"
    failed=1
  fi
done
exit $failed
