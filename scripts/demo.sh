#!/usr/bin/env bash
# Builds bxpic in Release and writes the demo gallery of its built-in test
# picture to out/gallery. Installs what is missing on a fresh Debian machine
# first. Usage: scripts/demo.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-out/gallery}

bash scripts/ensure-packages.sh cmake make g++ libpng-dev pkg-config

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBXPICBUF_TOOLS=ON >/dev/null
cmake --build build/release -j "$(nproc)" --target bxpic
build/release/tools/bxpic/bxpic demo "$out"
echo "Gallery: $(cd "$out" && pwd)/index.html"
