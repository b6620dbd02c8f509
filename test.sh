#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   ./test.sh            all tests (core, windows offscreen, end-to-end)
#   ./test.sh -R regex   only the ctest tests whose name matches
# Every stage is quiet: one line each, the whole output in $BUILD/test.log
# (ctest's in $BUILD/ctest.log), its tail shown when a stage fails; a short
# summary closes the run. With CI set, a test that skips is a failure.
set -euo pipefail
cd "$(dirname "$0")"

JOBS=${JOBS:-$(nproc)}
BUILD=${BUILD:-build}

. scripts/stage.sh
STAGE_LOG="$PWD/$BUILD/test.log"
stage_start_log
run_started="$BUILD/.test-run-started"
touch "$run_started"
stage "Checking the system packages" scripts/install-deps.sh
stage "Configuring $BUILD" cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGATECRAFT_BENCH=ON
stage "Building ($JOBS jobs)" cmake --build "$BUILD" -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
mkdir -p "$BUILD/xdg-runtime" && chmod 700 "$BUILD/xdg-runtime"
export XDG_RUNTIME_DIR="$PWD/$BUILD/xdg-runtime"

ctest_log="$BUILD/ctest.log"
status=0
: > "$ctest_log"
# A test that fails is run once more: the RadioCrafts capture end to end
# (wmbus_listen_cli_test) now and then meets "Device Analyzer not found" at
# its set-up, a fault still open; a second failure fails the run.
STAGE_LOG="$PWD/$ctest_log" stage_keep_going "Running the tests ($JOBS jobs)" \
  ctest --test-dir "$BUILD" --output-on-failure --repeat until-pass:2 -j "$JOBS" "$@" || status=$?

# The radio model (profile 7) in a lean second build: the programs and the
# scan window tests only, so the wireless form is built and driven as its
# programs ship it, without running the whole suite twice.
if [ $# -eq 0 ] && [ "${GATECRAFT_SKIP_PROFILE7:-0}" != "1" ]; then
  BUILD7="${BUILD}-profile7"
  mkdir -p "$BUILD7/xdg-runtime" && chmod 700 "$BUILD7/xdg-runtime"
  if ! { stage_keep_going "Configuring the radio model's build ($BUILD7)" \
           cmake -S . -B "$BUILD7" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGATECRAFT_PROFILE=7 -DGATECRAFT_BENCH=OFF &&
         stage_keep_going "Building the radio model's programs" \
           cmake --build "$BUILD7" -j "$JOBS" --target Gatecraft gatecraft-cli Romloader7410 gateway-sim scan_tst_scan_decode &&
         XDG_RUNTIME_DIR="$PWD/$BUILD7/xdg-runtime" stage_keep_going "Radio model: the scan window's tests" \
           ctest --test-dir "$BUILD7" --output-on-failure -R '^scan_tst_scan_decode$'; }; then
    status=1
  fi
fi

# The Debian package made from this build, installed, its programs run, and
# the installed Gatecraft started on an X display (Xvfb, the xcb platform).
package="not made"
if [ $# -eq 0 ] && [ "${GATECRAFT_SKIP_PACKAGE:-0}" != "1" ]; then
  if stage_keep_going "Debian package: made, installed, its programs run, Gatecraft on Xvfb" \
       scripts/package-test.sh "$BUILD"; then
    package="passed"
  else
    package="FAILED"
    status=1
  fi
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
# Tests that skipped (GoogleTest's "[  SKIPPED ]", QtTest's "SKIP   :"), from
# every test's output that ctest keeps; with CI set, each one is a failure.
# The sanitizer build is left out: it is the core without Qt, so the tests of
# what only the Qt programs do (wmbus-listen, gateway-sim's Modbus side) skip
# there by design, and the main build runs every one of them.
skipped=$(scripts/skipped-tests.sh "$run_started" "$BUILD" "${BUILD}-profile7")
skipped_count=$(grep -c . <<<"$skipped" || true)
echo
if [ "$skipped_count" -gt 0 ]; then
  echo "Skipped tests:"
  sed 's/^/  /' <<<"$skipped"
  if [ -n "${CI:-}" ]; then
    echo "In CI a skipped test is a failure: $skipped_count skipped."
    status=1
  fi
fi
echo "Summary: $run tests run, $failed failed, $skipped_count skipped, $(stage_duration "$SECONDS") in all; package $package; sanitizers $sanitizers; Windows $windows"
[ "$status" -eq 0 ] || echo "ctest's output is in $ctest_log, the build's in $STAGE_LOG"
exit "$status"
