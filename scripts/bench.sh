#!/usr/bin/env bash
# Builds the Release benchmark program and runs it: every workload through
# bxpicbuf and, when OpenCV is installed, through the matching OpenCV call in
# the same process on the same inputs, then prints the summary of ratios.
# Arguments are passed to the program (e.g. --benchmark_filter=resample).
# BXBENCH_RUNS sets the least number of timed runs per side (default 11),
# BENCH_JOBS the build jobs; BENCH_NO_OPENCV=1 skips installing OpenCV (then
# only the memcpy/memset references are measured); BXBENCH_MARKDOWN=1 prints
# the summary as the Markdown table of docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ libbenchmark-dev)
[ "${BENCH_NO_OPENCV:-0}" = 1 ] || packages+=(libopencv-dev)
bash scripts/ensure-packages.sh "${packages[@]}"

dir=build/bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBXPICBUF_BENCH=ON -DBXPICBUF_TESTS=OFF \
  -DBXPICBUF_TOOLS=OFF >/dev/null
cmake --build "$dir" -j "${BENCH_JOBS:-6}" --target bxpicbuf_bench
echo "== $(uptime)"
"$dir/bench/bxpicbuf_bench" "$@"
