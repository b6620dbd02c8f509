# Sourced by the demo steps (scripts/demo.d): a scratch folder $TMP and the
# background simulator whose process id a step puts in SIM_PID, both cleaned
# up when the step ends, however it ends.
TMP=$(mktemp -d)
SIM_PID=""
demo_cleanup() {
  if [ -n "$SIM_PID" ]; then kill -TERM "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; fi
  rm -rf "$TMP"
}
trap demo_cleanup EXIT
