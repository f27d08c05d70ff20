#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARVANE_TESTS=OFF
cmake --build build/release -j "$(nproc)"
if [ -x build/release/marvane ]; then
  exec build/release/marvane "$@"
fi
echo "built every library and benchmark; the program itself does not exist yet"
