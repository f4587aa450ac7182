#!/usr/bin/env bash
# Installs what is missing, builds everything once with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (instrumented for libFuzzer too), then runs every unit test (widget tests
# offscreen) and each fuzz target for a bounded time (ZARN_FUZZ_SECONDS, default 20). A second, small
# build under ThreadSanitizer then runs the tests of the threaded parts once more: the real-time engine
# and window, the wave and MIDI device layers, the players and the note editor's playback; any report
# fails. The benchmarks are not part of it (./bench.sh builds them with optimisation).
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

# Runs ctest in a build tree; when it fails, names the test programs that ran out of their time limit
# (a hang, say a modal window nobody answers) apart from those that failed.
run_ctest() {
  local dir=$1; shift
  local log=$dir/ctest-output.log
  if (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$log"; then
    return 0
  fi
  if grep -q '(Timeout)' "$log"; then
    echo "Test programs stopped at their time limit (hung or far too slow):"
    grep '(Timeout)' "$log" | sed 's/^/  /'
  fi
  return 1
}

run_ctest build-test

tsan_tests=(test_realtime test_realtime_ui test_platform test_audio test_editor_window)
fresh=()
if [ -f build-tsan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build-tsan/CMakeCache.txt; then
  fresh=(--fresh)
fi
CC=clang CXX=clang++ cmake "${fresh[@]}" -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZARN_TSAN=ON -DZARN_TESTS=ON -DZARN_FUZZ=OFF -DZARN_BENCH=OFF
cmake --build build-tsan --target "${tsan_tests[@]}" "${build_opts[@]}"
# A program that ctest runs in parts side by side is registered as <program>_<i>of<N>.
run_ctest build-tsan -R "^($(IFS='|'; echo "${tsan_tests[*]}"))(_[0-9]+of[0-9]+)?\$"
