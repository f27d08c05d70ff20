#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test:
#   build/test  AddressSanitizer + UndefinedBehaviorSanitizer, all tests; the
#               tests labelled "xvfb" (the real window) apart, under xvfb-run
#   build/tsan  ThreadSanitizer, the thread tests
#   build/fuzz  clang libFuzzer targets, each run for a bounded time
#   build/release  the README's "Building by hand" (tests on), its tests
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${MARVANE_FUZZ_SECONDS:-30}

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DMARVANE_SANITIZE=address -DMARVANE_BENCH=OFF
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" -LE xvfb
# The real window on a virtual display, one test at a time (they share the screen).
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build/test --output-on-failure -L xvfb --no-tests=error

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DMARVANE_SANITIZE=thread -DMARVANE_THREAD_TESTS_ONLY=ON -DMARVANE_BENCH=OFF
cmake --build build/tsan -j "$jobs"
ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L thread -LE xvfb --no-tests=ignore

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DMARVANE_FUZZ=ON -DMARVANE_BENCH=OFF
cmake --build build/fuzz -j "$jobs"
# Inputs that once made a target fail are replayed first, as plain tests.
ctest --test-dir build/fuzz --output-on-failure -L fuzz-replay --no-tests=ignore
shopt -s nullglob
for fuzzer in build/fuzz/fuzz/fuzz_*; do
  name=$(basename "$fuzzer")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=tests/fuzz/seeds/${name#fuzz_}
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $name for ${fuzz_seconds}s"
  "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$corpus" > "build/fuzz/$name.log" 2>&1 || { tail -50 "build/fuzz/$name.log"; exit 1; }
done

# The README's "Building by hand", exactly as written: the optimised program,
# its tests and the benchmarks (built, not timed), then the tests of that tree
# (the real-window ones ran above). scripts/run.sh turns the tests off in the
# same folder and the cache would keep that: turned on again first.
if grep -qs '^MARVANE_TESTS:BOOL=OFF$' build/release/CMakeCache.txt; then
  cmake -S . -B build/release -DMARVANE_TESTS=ON > /dev/null
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE xvfb --no-tests=error
echo "all tests passed"
