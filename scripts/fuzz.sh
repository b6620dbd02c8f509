#!/usr/bin/env bash
# libFuzzer targets of the decoder and of the image reader (clang,
# AddressSanitizer and UBSan). FUZZ_TARGET picks one for "run" (default: decoder).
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
cmake --build "$BUILD" -j "$JOBS" --target decoder_fuzz image_reader_fuzz >/dev/null
# Each target's longest input: a long frame fits in 512 bytes; the image
# reader needs room for whole images (its corpus files reach 3 kB).
FUZZER="$BUILD/tests/fuzz/decoder_fuzz"
DECODER_MAX_LEN=512
MAX_LEN=$DECODER_MAX_LEN
IMAGE_MAX_LEN=4096
if [ "${FUZZ_TARGET:-decoder}" = image_reader ]; then
  FUZZER="$BUILD/tests/fuzz/image_reader_fuzz"
  CORPUS=tests/fuzz/image_corpus
  MAX_LEN=$IMAGE_MAX_LEN
fi
MAX_LEN=${FUZZ_MAX_LEN:-$MAX_LEN}

# A corpus file longer than its target's limit would be cut, and what lies
# beyond the limit never fuzzed: say so instead.
check_lengths() {  # folder limit
  local f
  for f in "$1"/*; do
    [ -f "$f" ] || continue
    if [ "$(wc -c <"$f")" -gt "$2" ]; then
      echo "fuzz.sh: $f is longer than its target's length limit of $2 bytes: raise the limit" >&2
      return 1
    fi
  done
}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

case "${1:-replay}" in
  replay)
    check_lengths tests/fuzz/corpus "$DECODER_MAX_LEN"
    check_lengths tests/fuzz/image_corpus "$IMAGE_MAX_LEN"
    LOG="$BUILD/fuzz-replay.log"
    if "$FUZZER" -runs=0 "$CORPUS"/ >"$LOG" 2>&1; then
      tail -n 1 "$LOG"
    else
      cat "$LOG"
      exit 1
    fi
    LOG="$BUILD/fuzz-replay-images.log"
    if "$BUILD/tests/fuzz/image_reader_fuzz" -runs=0 tests/fuzz/image_corpus/ >"$LOG" 2>&1; then
      tail -n 1 "$LOG"
    else
      cat "$LOG"
      exit 1
    fi
    ;;
  run)
    SECONDS_TO_RUN=${2:?usage: scripts/fuzz.sh run SECONDS}
    mkdir -p "$BUILD/fuzz-new" "$BUILD/fuzz-artifacts"
    "$FUZZER" -max_total_time="$SECONDS_TO_RUN" -max_len="$MAX_LEN" -print_final_stats=1 \
      -artifact_prefix="$BUILD/fuzz-artifacts/" "$BUILD/fuzz-new" "$CORPUS"
    ;;
  *)
    echo "usage: scripts/fuzz.sh replay | run SECONDS" >&2
    exit 2
    ;;
esac
