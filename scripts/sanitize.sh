#!/usr/bin/env bash
# Builds the core (no windows) with AddressSanitizer and UBSan and runs its tests;
# then replays the fuzz corpus when clang is there.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
BUILD=build-asan

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DGATECRAFT_WITH_UI=OFF \
      -DGATECRAFT_SANITIZE=ON -DGATECRAFT_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"

if [ -x scripts/fuzz.sh ] && command -v clang++ >/dev/null; then
  scripts/fuzz.sh replay
fi
