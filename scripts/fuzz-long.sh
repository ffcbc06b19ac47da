#!/usr/bin/env bash
# The documented long fuzz run: every target for a fixed time, one process
# per target and at most 6 at once, then a table of runs, speed and findings
# per target.
# Usage: scripts/fuzz-long.sh [seconds, default 900]
# BXPICBUF_FUZZ_SKIP_KNOWN=id,id lets the run go past faults already reported
# (see docs/reliability.md); leave it unset to see every fault.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-900}

bash scripts/ensure-packages.sh cmake make clang-14 libclang-rt-14-dev python3
cxx=$(command -v clang++-14 || command -v clang++)
cmake --preset fuzz -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build build/fuzz -j 6

out=build/fuzz-long
seeds=$out/seeds
rm -rf "$out"
mkdir -p "$out"
python3 fuzz/make_seeds.py "$seeds"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One process per target, at most 6 at a time; a target starts as soon as
# one before it ends.
procs=()
for bin in build/fuzz/fuzz_*; do procs+=("$(basename "$bin"):$(basename "$bin")"); done
status=0
running=0
for p in "${procs[@]}"; do
  name=${p%%:*}; target=${p#*:}
  if [ "$running" -ge 6 ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  mkdir -p "$out/corpus-$name" "$seeds/$target"
  "build/fuzz/$target" -max_total_time="$secs" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/$name-" "$out/corpus-$name" "$seeds/$target" >"$out/$name.log" 2>&1 &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done

printf '%-22s %12s %8s %10s %9s\n' target runs seconds runs/s findings | tee "$out/summary.txt"
total=0
for p in "${procs[@]}"; do
  name=${p%%:*}
  log=$out/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log"); runs=${runs:-0}
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log"); took=${took:-$secs}
  [ "$took" -gt 0 ] || took=1
  found=$(find "$out" -maxdepth 1 -name "$name-*" | wc -l)
  printf '%-22s %12s %8s %10s %9s\n' "$name" "$runs" "$took" $((runs / took)) "$found" | tee -a "$out/summary.txt"
  total=$((total + runs))
done
echo "total runs: $total" | tee -a "$out/summary.txt"
exit $status
