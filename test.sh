#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test (widget tests offscreen), then builds the fuzz targets with clang and runs each for
# a bounded time (ZARN_FUZZ_SECONDS, default 20).
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh

jobs=$(nproc)
# Ninja starts no new job while the load is above the core count, so that several builds sharing
# one machine do not starve each other.
build_opts=(-j "$jobs" -- -l "$jobs")
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=ON -DZARN_TESTS=ON -DZARN_BENCH=ON
cmake --build build-test "${build_opts[@]}"

fuzz_status=0
if grep -q '^zarn_fuzz_target(' tests/fuzz/CMakeLists.txt; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARN_FUZZ=ON
  cmake --build build-fuzz --target fuzzers "${build_opts[@]}"
  (cd build-fuzz && ctest --output-on-failure -j "$jobs") || fuzz_status=$?
fi

cd build-test
ctest --output-on-failure -j "$jobs"
exit "$fuzz_status"
