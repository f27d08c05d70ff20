#!/usr/bin/env bash
# Random input at full length against the running program, under
# AddressSanitizer and UndefinedBehaviorSanitizer on the dummy video driver
# and the disk audio driver into /dev/null (every output plays, at a real
# device's pace, through the one stream it writes):
#   scripts/random-input.sh [seed] [events]    (defaults: seed 1, 100000 events)
# A seed that fails belongs in the list of seeds in tests/shell/RandomInputTest.cpp.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seed=${1:-1}
events=${2:-100000}
case "$seed$events" in
  *[!0-9]*) echo "usage: $0 [seed] [events] (whole numbers)" >&2; exit 2 ;;
esac
[ "$seed" -gt 0 ] || { echo "the seed is a whole number above 0" >&2; exit 2; }
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DMARVANE_SANITIZE=address -DMARVANE_BENCH=OFF >/dev/null
cmake --build build/test -j "$(nproc)" --target shell_RandomInputTest
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export MARVANE_RANDOM_SEED="$seed" MARVANE_RANDOM_EVENTS="$events"
exec build/test/tests/shell_RandomInputTest
