#!/usr/bin/env bash
# Demo step: a wireless listen. gateway-sim plays a converter with a Telit
# radio module that hears the repository's own telegrams (tests/data/wmbus:
# plain, mode 5, mode 7, behind extended link layers); gatecraft-cli
# wmbus-listen sets the module up, loads the key of the mode 7 meter 11220008
# once it is heard, and shows it decrypted.
#   $1  the workspace folder (gatecraft-cli and gateway-sim inside it)
set -euo pipefail
WORKSPACE="$1"
CLI="$WORKSPACE/gatecraft-cli"
SIM="$WORKSPACE/gateway-sim"
TELEGRAMS="$(cd "$(dirname "$0")/../.." && pwd)/tests/data/wmbus/telegrams.tsv"
RADIO=127.0.17.1   # loopback only
PORT=15517
KEYED=11220008
KEY=08192A3B4C5D6E7F90A1B2C3D4E5F607

for f in "$CLI" "$SIM" "$TELEGRAMS"; do
  [ -e "$f" ] || { echo "missing $f"; exit 1; }
done
. "$(dirname "$0")/../demo-scratch.sh"

"$SIM" --radio telit --radio-ip "$RADIO" --radio-port "$PORT" --telegrams "$TELEGRAMS" --every-ms 30 \
  > "$TMP/sim.log" 2>&1 &
SIM_PID=$!
for _ in $(seq 50); do grep -q "^radio: " "$TMP/sim.log" && break; sleep 0.1; done
grep -q "^radio: " "$TMP/sim.log" || { echo "gateway-sim did not start:"; cat "$TMP/sim.log"; exit 1; }

echo "Listening 8 s to the simulated Telit module at $RADIO:$PORT, key given for meter $KEYED"
"$CLI" wmbus-listen --ip "$RADIO" --port "$PORT" --mode T --seconds 8 --key "$KEYED=$KEY" \
  > "$TMP/meters.txt" 2> "$TMP/listen.log" || { tail -n 20 "$TMP/listen.log"; exit 1; }
grep -m1 "Key loaded for meter $KEYED" "$TMP/listen.log" | sed 's/^/  /' || true
grep -v "^ " "$TMP/meters.txt" | sed 's/ - $//; s/^/  /'
keyed=$(grep "Address = $KEYED " "$TMP/meters.txt" || true)
if [ -z "$keyed" ] || grep -q "CRIPTED" <<<"$keyed"; then
  echo "meter $KEYED was not decrypted"
  exit 1
fi
value=$(sed -n "/Address = $KEYED /,/^[^ ]/p" "$TMP/meters.txt" | grep -m1 "^  Value = " | sed 's/^  //')
echo "Meters heard: $(grep -vc "^ " "$TMP/meters.txt"), $(grep -c "CRIPTED" "$TMP/meters.txt") still encrypted (no key given); meter $KEYED decrypted: $value"
