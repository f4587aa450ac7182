#!/usr/bin/env bash
# Builds the benchmarks with optimisation and runs them: ./bench.sh [NAME ...] runs bench_NAME only.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARN_TESTS=OFF -DZARN_BENCH=ON
cmake --build build-bench -j "$(nproc)"

if (($# == 0)); then
  set -- $(cd build-bench/bench && ls bench_* | sed 's/^bench_//')
fi
for name in "$@"; do
  echo "== bench_$name"
  "build-bench/bench/bench_$name"
done
