# Sourced by run.sh and test.sh: runs each step quietly with one progress line,
# keeps the whole output in a log file, and on failure shows the log's tail
# and where the log is.
#
#   STAGE_LOG=path/to/file.log      (set before the first stage; emptied once)
#   stage "Building Gatecraft" cmake --build build -j 4

stage_start_log() {
  mkdir -p "$(dirname "$STAGE_LOG")"
  : > "$STAGE_LOG"
}

# Seconds as "42 s" or "3 min 05 s".
stage_duration() {
  local s=$1
  if [ "$s" -lt 60 ]; then printf '%d s' "$s"; else printf '%d min %02d s' $((s / 60)) $((s % 60)); fi
}

# Like stage, but a failure returns its status instead of ending the script,
# for a step whose failure the caller counts and reports at the end.
stage_keep_going() {
  (stage "$@")
}

stage() {
  local what=$1
  shift
  local started=$SECONDS
  printf '%s ... ' "$what"
  printf '\n== %s: %s\n' "$what" "$*" >> "$STAGE_LOG"
  local status=0
  "$@" >> "$STAGE_LOG" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    printf 'done (%s)\n' "$(stage_duration $((SECONDS - started)))"
    return 0
  fi
  printf 'FAILED\n\n'
  echo "---- last lines of $STAGE_LOG ----"
  tail -n "${STAGE_TAIL_LINES:-40}" "$STAGE_LOG"
  echo "---- the whole output is in $STAGE_LOG ----"
  exit "$status"
}
