#!/usr/bin/env bash
# Bounded smoke run for CI: every fuzz target for a few seconds from the seed
# corpus, every recorded regression input and program, and the 16-thread test
# under ThreadSanitizer. Installs clang and its runtime when missing.
# Usage: scripts/fuzz-smoke.sh [seconds per target, default 5]
# A single input that runs longer than BXPICBUF_FUZZ_TIMEOUT seconds (default
# 10: no input needs more than milliseconds, and the targets run under
# AddressSanitizer + UndefinedBehaviorSanitizer, a few times slower than a
# plain build) is reported as a finding, like a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-5}
timeout=${BXPICBUF_FUZZ_TIMEOUT:-10}
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

bash scripts/ensure-packages.sh cmake make clang-14 libclang-rt-14-dev python3
cxx=$(command -v clang++-14 || command -v clang++)

cmake --preset fuzz -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build build/fuzz -j "$jobs"
cmake --preset tsan -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build build/tsan -j "$jobs"

seeds=build/fuzz-seeds
rm -rf "$seeds" build/fuzz-artifacts
mkdir -p build/fuzz-artifacts
python3 fuzz/make_seeds.py "$seeds"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=0
for bin in build/fuzz/fuzz_*; do
  target=$(basename "$bin")
  corpus=build/fuzz-corpus/$target
  mkdir -p "$corpus" "$seeds/$target"
  log=build/fuzz-artifacts/$target.log
  if "$bin" -max_total_time="$secs" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="build/fuzz-artifacts/$target-" "$corpus" "$seeds/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "ok      $target: $runs runs in ${secs}s"
  else
    echo "FAILED  $target (log: $log, inputs: build/fuzz-artifacts/$target-*)"
    grep -E 'ERROR|runtime error|fuzz check failed|timeout' "$log" | head -5 || true
    failed=1
  fi
done

# Inputs that once found a fault: fuzz/regressions/<target>-<what>.bin.
for input in fuzz/regressions/*.bin; do
  [ -e "$input" ] || continue
  target=$(basename "$input"); target=${target%%-*}
  if "build/fuzz/$target" -timeout="$timeout" "$input" >"build/fuzz-artifacts/$(basename "$input").log" 2>&1; then
    echo "ok      $(basename "$input")"
  else
    echo "FAILED  $(basename "$input") (log: build/fuzz-artifacts/$(basename "$input").log)"
    failed=1
  fi
done
for source in fuzz/regressions/*.cpp; do
  [ -e "$source" ] || continue
  prog=build/fuzz/regress_$(basename "$source" .cpp)
  if "$prog" >"build/fuzz-artifacts/$(basename "$prog").log" 2>&1; then
    echo "ok      $(basename "$prog")"
  else
    echo "FAILED  $(basename "$prog") (log: build/fuzz-artifacts/$(basename "$prog").log)"
    failed=1
  fi
done

if TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build/tsan/thread_test >build/fuzz-artifacts/thread_test.log 2>&1; then
  echo "ok      thread_test: $(tail -n 1 build/fuzz-artifacts/thread_test.log)"
else
  echo "FAILED  thread_test (log: build/fuzz-artifacts/thread_test.log)"
  failed=1
fi
exit $failed
