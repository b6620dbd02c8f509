#!/usr/bin/env bash
# Cross-builds the core, the command-line tool, the Netloader stand-in, the
# core tests and the fuzz-corpus replay for 64-bit Windows (MinGW-w64) and
# runs the tests under Wine. No Qt: the windows are built on Linux only.
# The build folder keeps the fetched sources, the objects (and ccache those of
# other folders) and the Wine prefix, so a second run only rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
BUILD=${BUILD_WINDOWS:-build-windows}

scripts/windows-deps.sh "$BUILD/deps"
# -O1: the tests run as well, and the cross build costs less on a small machine.
cmake -S . -B "$BUILD" --toolchain cmake/windows/mingw-w64-x86_64.cmake \
      -DGATECRAFT_WINDOWS_DEPS="$PWD/$BUILD/deps" -DGATECRAFT_WITH_UI=OFF -DGATECRAFT_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

export WINEPREFIX="$PWD/$BUILD/wine"
# The prefix is made once here, not by two tests starting at the same moment.
[ -d "$WINEPREFIX" ] || scripts/wine-run.sh wineboot --init
status=0
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" || status=$?
# Wine's server lingers a few seconds after the last program: wait for it, so
# nothing of this run outlives it.
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$wineserver" -w || true
exit "$status"
