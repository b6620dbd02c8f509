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

# The core again under AddressSanitizer and UBSan, and the fuzz corpus replayed.
if [ $# -eq 0 ] && [ "${GATECRAFT_SKIP_SANITIZE:-0}" != "1" ]; then
  scripts/sanitize.sh
fi
