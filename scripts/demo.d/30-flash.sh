#!/usr/bin/env bash
# Demo step: flash a generated firmware image and the sample project's
# bank.bin into a simulated gateway over a pseudo-terminal, with read-back,
# through Romloader7410 run offscreen, and print the loader's log.
#   $1  the workspace folder (Romloader7410, gateway-sim and PROJECTS inside it)
set -euo pipefail
WORKSPACE="$1"
LOADER="$WORKSPACE/Romloader7410"
SIM="$WORKSPACE/gateway-sim"
BIN="$WORKSPACE/PROJECTS/Demo/bin"

for f in "$LOADER" "$SIM"; do
  [ -x "$f" ] || { echo "missing $f"; exit 1; }
done
[ -f "$BIN/bank.bin" ] || { echo "missing $BIN/bank.bin (the compile step writes it)"; exit 1; }

. "$(dirname "$0")/../demo-scratch.sh"

# A stand-in for the gateway's firmware image (the real one is delivered in MASTER).
FIRMWARE="$TMP/sim7410.sim"
head -c 120000 /dev/urandom > "$FIRMWARE"
echo "Firmware image: $(stat -c %s "$FIRMWARE") bytes (generated); bank.bin: $(stat -c %s "$BIN/bank.bin") bytes"

"$SIM" --serial-link "$TMP/ttyGW" --dump "$TMP/dump.bin" > "$TMP/sim.log" 2>&1 &
SIM_PID=$!
for _ in $(seq 50); do [ -e "$TMP/ttyGW" ] && break; sleep 0.1; done
[ -e "$TMP/ttyGW" ] || { echo "gateway-sim did not start:"; cat "$TMP/sim.log"; exit 1; }
echo "Simulated gateway: $(head -n1 "$TMP/sim.log")"

mkdir -m 700 "$TMP/xdg"
echo "Romloader7410 $TMP/ttyGW FW FR PW PR <firmware> $BIN/"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$TMP/xdg" timeout 300 \
  "$LOADER" "$TMP/ttyGW" FW FR PW PR "$FIRMWARE" "$BIN/" --close-when-done \
  > "$TMP/loader.log" 2> "$TMP/loader.err" || { cat "$TMP/loader.err"; exit 1; }
sed 's/^/  /' "$TMP/loader.log"

kill -TERM "$SIM_PID"; wait "$SIM_PID" || true; SIM_PID=""
# The dump holds region 0 (firmware, 0x4000) and then region 1 (configuration, 0x24000).
cmp -s -n "$(stat -c %s "$FIRMWARE")" "$TMP/dump.bin" "$FIRMWARE" && echo "Gateway memory: firmware matches"
cmp -s -i 131072:0 -n "$(stat -c %s "$BIN/bank.bin")" "$TMP/dump.bin" "$BIN/bank.bin" && echo "Gateway memory: bank.bin matches"
ls "$BIN"/*.b79 "$TMP"/*.b79 >/dev/null 2>&1 && { echo "read-back files left behind"; exit 1; }
for line in INIT FIRMWARE PROJECT; do
  grep "^$line : " "$TMP/loader.log" | tail -n1 | grep -q " : OK$" || { echo "$line did not end with OK"; exit 1; }
done
