#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   ./test.sh            all tests (core, windows offscreen, end-to-end)
#   ./test.sh -R regex   only the ctest tests whose name matches
# The build is quiet (one line per stage, the whole output in $BUILD/test.log,
# its tail shown when a stage fails); ctest's own output follows in full, and a
# short summary closes the run.
set -euo pipefail
cd "$(dirname "$0")"

JOBS=${JOBS:-$(nproc)}
BUILD=${BUILD:-build}

. scripts/stage.sh
STAGE_LOG="$PWD/$BUILD/test.log"
stage_start_log
stage "Checking the system packages" scripts/install-deps.sh
stage "Configuring $BUILD" cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGATECRAFT_BENCH=ON
stage "Building ($JOBS jobs)" cmake --build "$BUILD" -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
mkdir -p "$BUILD/xdg-runtime" && chmod 700 "$BUILD/xdg-runtime"
export XDG_RUNTIME_DIR="$PWD/$BUILD/xdg-runtime"

ctest_log="$BUILD/ctest.log"
status=0
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@" 2>&1 | tee "$ctest_log" || status=$?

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
sanitizers="not run"
if [ "$status" -eq 0 ] && [ $# -eq 0 ] && [ "${GATECRAFT_SKIP_SANITIZE:-0}" != "1" ]; then
  # In a subshell, so a failure still reaches the summary below.
  if (stage "Core tests under AddressSanitizer and UBSan, fuzz corpus" scripts/sanitize.sh); then
    sanitizers="passed"
  else
    sanitizers="FAILED"
    status=1
  fi
fi

# The core, the command line and their tests cross-built for Windows and run
# under Wine. GATECRAFT_SKIP_WINDOWS=1 leaves it out of a quick local run;
# CI always runs it.
windows="not run"
if [ $# -eq 0 ] && { [ -n "${CI:-}" ] || [ "${GATECRAFT_SKIP_WINDOWS:-0}" != "1" ]; }; then
  if (stage "Core tests for Windows under Wine" scripts/windows-tests.sh); then
    windows="passed"
  else
    windows="FAILED"
    status=1
  fi
fi

# ctest closes with "N% tests passed, F tests failed out of R".
run=0
failed=0
if line=$(grep -E 'tests? failed out of [0-9]+' "$ctest_log" | tail -n 1); then
  run=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<<"$line")
fi
echo
echo "Summary: $run tests run, $failed failed, $(stage_duration "$SECONDS") in all; sanitizers $sanitizers; Windows $windows"
[ "$status" -eq 0 ] || echo "ctest's output is in $ctest_log, the build's in $STAGE_LOG"
exit "$status"
