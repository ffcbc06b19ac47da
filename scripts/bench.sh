#!/usr/bin/env bash
# Builds the Release benchmark program and runs it: every workload through
# bxpicbuf and, when OpenCV is installed, through the matching OpenCV call in
# the same process on the same inputs, then prints the summary of ratios.
# Arguments are passed to the program (e.g. --benchmark_filter=resample).
# BXBENCH_RUNS sets the least number of timed runs per side (default 11),
# BENCH_JOBS the build jobs; BENCH_NO_OPENCV=1 skips installing OpenCV (then
# only the memcpy/memset references are measured); BXBENCH_MARKDOWN=1 prints
# the summary as the Markdown table of docs/performance.md. The families:
# buffer, resample (the 2048 x 2048 table), draw, convert, sweep (the turn at
# 512 to 2048), sweep-big (8192 and 16384: about 1.5 GB of pictures and a few
# minutes; filter it out with --benchmark_filter='-sweep-big' for a quick run)
# and cores (the many-core table). BXBENCH_PLOT=FILE.png also writes the
# results as JSON beside it and plots the size sweep into it
# (scripts/plot-bench.py).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ libbenchmark-dev)
[ -z "${BXBENCH_PLOT:-}" ] || packages+=(python3-matplotlib)
[ "${BENCH_NO_OPENCV:-0}" = 1 ] || packages+=(libopencv-dev)
bash scripts/ensure-packages.sh "${packages[@]}"

dir=build/bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBXPICBUF_BENCH=ON -DBXPICBUF_TESTS=OFF \
  -DBXPICBUF_TOOLS=OFF >/dev/null
cmake --build "$dir" -j "${BENCH_JOBS:-6}" --target bxpicbuf_bench
echo "== $(uptime)"
if [ -n "${BXBENCH_PLOT:-}" ]; then
  json="${BXBENCH_PLOT%.png}.json"
  "$dir/bench/bxpicbuf_bench" --benchmark_out="$json" --benchmark_out_format=json "$@"
  /usr/bin/python3 scripts/plot-bench.py "$BXBENCH_PLOT" "$json"
  echo "== plot: $BXBENCH_PLOT (results: $json)"
else
  "$dir/bench/bxpicbuf_bench" "$@"
fi
