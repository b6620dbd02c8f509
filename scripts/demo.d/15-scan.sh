#!/usr/bin/env bash
# Demo step: scan a simulated converter with three real meters on its M-Bus
# (primary addresses 1-3; two of them share seven digits of their
# identification), the real frames the repository carries in tests/data,
# and save them as the sample project's network file (the Demo network).
#   $1  the workspace folder (gatecraft-cli, gateway-sim and PROJECTS inside it)
set -euo pipefail
WORKSPACE="$1"
PROJECT="$WORKSPACE/PROJECTS/Demo"
CLI="$WORKSPACE/gatecraft-cli"
SIM="$WORKSPACE/gateway-sim"
FRAMES="$(cd "$(dirname "$0")/../.." && pwd)/tests/data/mbus-frames/good"
CONVERTER=127.0.13.3   # loopback only

for f in "$CLI" "$SIM"; do
  [ -x "$f" ] || { echo "missing $f"; exit 1; }
done
[ -d "$FRAMES" ] || { echo "missing $FRAMES"; exit 1; }

. "$(dirname "$0")/../demo-scratch.sh"

"$SIM" --udp "$CONVERTER" --fast \
  --meter "1:$FRAMES/ACW_Itron-BM-plus-m.hex" \
  --meter "2:$FRAMES/EFE_Engelmann-WaterStar.hex@22334450" \
  --meter "3:$FRAMES/ELS_Elster-F96-Plus.hex@22334451" > "$TMP/sim.log" 2>&1 &
SIM_PID=$!
for _ in $(seq 50); do grep -q "^udp: " "$TMP/sim.log" && break; sleep 0.1; done
grep -q "^udp: " "$TMP/sim.log" || { echo "gateway-sim did not start:"; cat "$TMP/sim.log"; exit 1; }

echo "Scanning primary addresses 1-4 of the simulated converter at $CONVERTER"
"$CLI" scan --ip "$CONVERTER" --primary --range 1-4 --save "$PROJECT/M_Bus.xml" > "$TMP/meters.txt" 2> "$TMP/scan.err" \
  || { cat "$TMP/scan.err"; exit 1; }
grep "^Primary Address" "$TMP/meters.txt" | sed 's/^/  /'
echo "Variables read: $(grep -c '^  Value = ' "$TMP/meters.txt"); saved as the Demo network: $PROJECT/M_Bus.xml"
