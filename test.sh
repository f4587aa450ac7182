#!/usr/bin/env bash
# Installs what is missing, builds everything once with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (instrumented for libFuzzer too), then runs every unit test (widget tests
# offscreen) and each fuzz target for a bounded time (ZARN_FUZZ_SECONDS, default 20). A second, small
# build under ThreadSanitizer then runs the tests of the threaded parts once more: the real-time engine
# and window, the wave and MIDI device layers and the players; any report fails. The benchmarks are
# not part of it (./bench.sh builds them with optimisation).
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh

jobs=$(nproc)
# Ninja starts no new job while the load is above the core count, so that several builds sharing
# one machine do not starve each other.
build_opts=(-j "$jobs" -- -l "$jobs")
export QT_QPA_PLATFORM=offscreen

# A build tree configured earlier with another compiler is configured afresh.
fresh=()
if [ -f build-test/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build-test/CMakeCache.txt; then
  fresh=(--fresh)
fi
CC=clang CXX=clang++ cmake "${fresh[@]}" -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZARN_SANITIZE=ON -DZARN_TESTS=ON -DZARN_FUZZ=ON -DZARN_BENCH=OFF
cmake --build build-test "${build_opts[@]}"

(cd build-test && ctest --output-on-failure -j "$jobs")

tsan_tests=(test_realtime test_realtime_ui test_platform test_audio)
fresh=()
if [ -f build-tsan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build-tsan/CMakeCache.txt; then
  fresh=(--fresh)
fi
CC=clang CXX=clang++ cmake "${fresh[@]}" -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZARN_TSAN=ON -DZARN_TESTS=ON -DZARN_FUZZ=OFF -DZARN_BENCH=OFF
cmake --build build-tsan --target "${tsan_tests[@]}" "${build_opts[@]}"
(cd build-tsan && ctest --output-on-failure -j "$jobs" -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$")
