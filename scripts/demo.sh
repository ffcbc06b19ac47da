#!/usr/bin/env bash
# Builds bxpic in Release and writes the demo gallery of its built-in test
# picture to out/gallery. Installs what is missing on a fresh Debian machine
# first. Usage: scripts/demo.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-out/gallery}

bash scripts/ensure-packages.sh cmake make g++ libpng-dev libjpeg62-turbo-dev libtiff-dev libdeflate-dev libzstd-dev libcli11-dev pkg-config

# The demo needs no test framework; build/release keeps its tests when
# GoogleTest is there, as scripts/test.sh builds them in the same folder.
tests=OFF
dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed" && tests=ON
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBXPICBUF_TOOLS=ON -DBXPICBUF_TESTS=$tests >/dev/null
cmake --build build/release -j "$(nproc)" --target bxpic
build/release/tools/bxpic/bxpic demo "$out"
