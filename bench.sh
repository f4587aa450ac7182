#!/usr/bin/env bash
# Builds the benchmarks with optimisation and runs them: ./bench.sh [NAME ...] runs bench_NAME only.
# ./bench.sh accuracy [OPTIONS] scores the shipped recognition presets on rendered music instead
# (bench/accuracy/accuracy.py --help lists the options); it is never part of a plain ./bench.sh.
set -euo pipefail
cd "$(dirname "$0")"

if (($# > 0)) && [ "$1" = accuracy ]; then
  shift
  scripts/deps.sh bench/accuracy/packages.txt
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARN_TESTS=OFF -DZARN_BENCH=ON
  cmake --build build-bench -j "$(nproc)" --target transcribe
  # Debian's interpreter, which sees the python3-* packages.
  exec nice /usr/bin/python3 bench/accuracy/accuracy.py --transcribe build-bench/bench/transcribe "$@"
fi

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
