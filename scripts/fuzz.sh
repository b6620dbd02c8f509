#!/usr/bin/env bash
# libFuzzer targets of the decoder (clang, AddressSanitizer and UBSan).
#   scripts/fuzz.sh replay         replays the committed corpus (quick, for CI)
#   scripts/fuzz.sh run SECONDS    fuzzes; new inputs go to $BUILD/fuzz-new,
#                                  crashes to $BUILD/fuzz-artifacts
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_FUZZ:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
CORPUS=tests/fuzz/corpus

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGATECRAFT_WITH_UI=OFF -DGATECRAFT_FUZZ=ON -DGATECRAFT_TESTS=ON -DGATECRAFT_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target decoder_fuzz >/dev/null
FUZZER="$BUILD/tests/fuzz/decoder_fuzz"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

case "${1:-replay}" in
  replay)
    LOG="$BUILD/fuzz-replay.log"
    if "$FUZZER" -runs=0 "$CORPUS"/ >"$LOG" 2>&1; then
      tail -n 1 "$LOG"
    else
      cat "$LOG"
      exit 1
    fi
    ;;
  run)
    SECONDS_TO_RUN=${2:?usage: scripts/fuzz.sh run SECONDS}
    mkdir -p "$BUILD/fuzz-new" "$BUILD/fuzz-artifacts"
    "$FUZZER" -max_total_time="$SECONDS_TO_RUN" -max_len=512 -print_final_stats=1 \
      -artifact_prefix="$BUILD/fuzz-artifacts/" "$BUILD/fuzz-new" "$CORPUS"
    ;;
  *)
    echo "usage: scripts/fuzz.sh replay | run SECONDS" >&2
    exit 2
    ;;
esac
