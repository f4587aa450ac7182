#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with the files named on the command line.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARN_TESTS=OFF -DZARN_BENCH=OFF
cmake --build build -j "$(nproc)" --target zarn
exec build/zarn "$@"
