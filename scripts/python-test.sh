#!/usr/bin/env bash
# Tests the Python package as a user gets it: builds the library in
# build/release (or reuses it there when it is up to date), installs
# python/ into a fresh virtual environment build/python-venv with Debian's
# numpy and pytest (no downloads: the system site packages, no index, no
# build isolation; the install builds the library with CMake into the
# package, in python/build, which later runs reuse), and runs the package's
# pytest suite against the C interface of build/release's library. The
# suite's packaging tests build the package again from a copy, into a fresh
# environment and as an sdist and wheel, and import it without
# BXPICBUF_LIBRARY.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-packages.sh cmake make g++ libpng-dev python3-numpy python3-pytest python3-venv \
  python3-setuptools python3-wheel python3-build python3-pil python3-dask python3-distributed python3-zarr

# Debian's interpreter, whatever else comes first on PATH: its numpy and pytest are the ones installed.
python=/usr/bin/python3
build=build/release
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
targets=(bxpicbuf bxpicbuf_bands)  # the library and the package's band runner beside it
if grep -q '^BXPICBUF_TOOLS:BOOL=ON' "$build/CMakeCache.txt"; then
  targets+=(bxpic)  # the C++ host the package's transform is compared with
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
library=$(find "$PWD/$build" -maxdepth 1 -name 'libbxpicbuf.so.[0-9]*' -type f | head -n 1)
if [ -z "$library" ]; then
  echo "python-test.sh: no libbxpicbuf.so in $build" >&2
  exit 1
fi

venv=$PWD/build/python-venv
"$python" -m venv --system-site-packages --clear "$venv"
# As the README says. pip builds in python/ itself; setup.py keeps all it
# writes in python/build (ignored by git) and packages only what this build
# put there.
"$venv/bin/pip" install --quiet --no-build-isolation --no-index ./python

bxpic=""
if [ -x "$build/tools/bxpic/bxpic" ]; then
  bxpic=$PWD/$build/tools/bxpic/bxpic
fi

# From the build folder, so that the installed package is the one imported.
cd build
BXPICBUF_LIBRARY=$library BXPICBUF_BXPIC=$bxpic "$venv/bin/python" -m pytest -p no:cacheprovider -q ../python/tests
