#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   ./test.sh            all tests (core, windows offscreen, end-to-end)
#   ./test.sh -R regex   only the ctest tests whose name matches
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

JOBS=${JOBS:-$(nproc)}
BUILD=${BUILD:-build}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGATECRAFT_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
mkdir -p "$BUILD/xdg-runtime" && chmod 700 "$BUILD/xdg-runtime"
export XDG_RUNTIME_DIR="$PWD/$BUILD/xdg-runtime"

ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"

# The radio model (profile 7) in a lean second build: the programs and the
# scan window tests only, so the wireless form is built and driven as its
# programs ship it, without running the whole suite twice.
if [ $# -eq 0 ] && [ "${GATECRAFT_SKIP_PROFILE7:-0}" != "1" ]; then
  BUILD7="${BUILD}-profile7"
  cmake -S . -B "$BUILD7" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGATECRAFT_PROFILE=7 -DGATECRAFT_BENCH=OFF >/dev/null
  cmake --build "$BUILD7" -j "$JOBS" --target Gatecraft gatecraft-cli Romloader7410 gateway-sim scan_tst_scan_decode
  mkdir -p "$BUILD7/xdg-runtime" && chmod 700 "$BUILD7/xdg-runtime"
  XDG_RUNTIME_DIR="$PWD/$BUILD7/xdg-runtime" ctest --test-dir "$BUILD7" --output-on-failure -R '^scan_tst_scan_decode$'
fi

# The core again under AddressSanitizer and UBSan, and the fuzz corpus replayed.
if [ $# -eq 0 ] && [ "${GATECRAFT_SKIP_SANITIZE:-0}" != "1" ]; then
  scripts/sanitize.sh
fi
