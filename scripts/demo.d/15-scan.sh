#!/usr/bin/env bash
# Demo step: scan a simulated converter with three real meters on its M-Bus
# (primary addresses 1-3; two of them share seven digits of their
# identification), save them as the sample project's network file and
# compile the project.
#   $1  the workspace folder (gatecraft-cli, gateway-sim and PROJECTS inside it)
set -euo pipefail
WORKSPACE="$1"
PROJECT="$WORKSPACE/PROJECTS/Demo"
CLI="$WORKSPACE/gatecraft-cli"
SIM="$WORKSPACE/gateway-sim"
FRAMES="$(cd "$(dirname "$0")/../.." && pwd)/../shared/testdata/mbus-frames/good"
CONVERTER=127.0.13.3   # loopback only

for f in "$CLI" "$SIM"; do
  [ -x "$f" ] || { echo "missing $f"; exit 1; }
done
if [ ! -d "$FRAMES" ]; then
  echo "No real meter frames at $FRAMES: scan step skipped"
  exit 0
fi

TMP=$(mktemp -d)
SIM_PID=""
cleanup() {
  if [ -n "$SIM_PID" ]; then kill -TERM "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; fi
  rm -rf "$TMP"
}
trap cleanup EXIT

"$SIM" --udp "$CONVERTER" --fast \
  --meter "1:$FRAMES/ACW_Itron-BM-plus-m.hex" \
  --meter "2:$FRAMES/EFE_Engelmann-WaterStar.hex@22334450" \
  --meter "3:$FRAMES/ELS_Elster-F96-Plus.hex@22334451" > "$TMP/sim.log" 2>&1 &
SIM_PID=$!
for _ in $(seq 50); do grep -q "^udp: " "$TMP/sim.log" && break; sleep 0.1; done
grep -q "^udp: " "$TMP/sim.log" || { echo "gateway-sim did not start:"; cat "$TMP/sim.log"; exit 1; }

echo "Scanning primary addresses 1-4 of the converter at $CONVERTER"
"$CLI" scan --ip "$CONVERTER" --primary --range 1-4 --save "$PROJECT/M_Bus.xml" > "$TMP/meters.txt"
grep "^Primary Address" "$TMP/meters.txt"
echo "Variables read: $(grep -c '^  Value = ' "$TMP/meters.txt")"
echo
echo "Compiling $PROJECT with the scanned network"
"$CLI" compile "$PROJECT"
