#!/usr/bin/env bash
# Demo step: the live values. The sample project's bank.bin is flashed into a
# simulated gateway that also serves Modbus TCP and has the demo's meters on
# its M-Bus; gatecraft-cli monitor then reads what the gateway publishes, by
# the project's register map.
#   $1  the workspace folder (gatecraft-cli, gateway-sim, Romloader7410 and PROJECTS inside it)
set -euo pipefail
WORKSPACE="$1"
PROJECT="$WORKSPACE/PROJECTS/Demo"
CLI="$WORKSPACE/gatecraft-cli"
SIM="$WORKSPACE/gateway-sim"
LOADER="$WORKSPACE/Romloader7410"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
FRAMES="$ROOT/tests/data/mbus-frames/good"
MODBUS=127.0.16.1:1502   # loopback only

for f in "$CLI" "$SIM" "$LOADER"; do
  [ -x "$f" ] || { echo "missing $f"; exit 1; }
done
[ -f "$PROJECT/bin/bank.bin" ] || { echo "missing $PROJECT/bin/bank.bin (the compile step writes it)"; exit 1; }

# The meters the scan step found and saved into the project.
METERS=(--meter "1:$FRAMES/ACW_Itron-BM-plus-m.hex"
        --meter "2:$FRAMES/EFE_Engelmann-WaterStar.hex@22334450"
        --meter "3:$FRAMES/ELS_Elster-F96-Plus.hex@22334451")

. "$(dirname "$0")/../demo-scratch.sh"

"$SIM" --serial-link "$TMP/ttyGW" --modbus-tcp "$MODBUS" "${METERS[@]}" > "$TMP/sim.log" 2>&1 &
SIM_PID=$!
for _ in $(seq 50); do grep -q "^modbus-tcp: " "$TMP/sim.log" && [ -e "$TMP/ttyGW" ] && break; sleep 0.1; done
grep -q "^modbus-tcp: " "$TMP/sim.log" || { echo "gateway-sim did not start:"; cat "$TMP/sim.log"; exit 1; }
echo "Simulated gateway: Modbus TCP on $MODBUS, $((${#METERS[@]} / 2)) meters on its M-Bus"

echo "Flashing $PROJECT/bin/bank.bin"
head -c 256 /dev/zero > "$TMP/sim7410.sim"   # not written: no firmware option
mkdir -m 700 "$TMP/xdg"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$TMP/xdg" timeout 300 \
  "$LOADER" "$TMP/ttyGW" NO NO PW PR "$TMP/sim7410.sim" "$PROJECT/bin/" --close-when-done > "$TMP/loader.log" 2>&1
grep "^PROJECT : " "$TMP/loader.log" | tail -n1
sleep 1.5   # the gateway takes its new configuration within a second

echo "Live values of $PROJECT (its first rows; \`gatecraft-cli monitor\` shows all, refreshed)"
status=0
"$CLI" monitor "$PROJECT" --tcp "$MODBUS" > "$TMP/values.txt" || status=$?
head -n 9 "$TMP/values.txt"
rows=$(grep -c "^[0-9]" "$TMP/values.txt" || true)
case "$status" in
  0) echo "... $rows variables read, every register answered" ;;
  1) echo "... $rows variables read, some registers did not answer: see the status column" ;;
  *) cat "$TMP/values.txt"; exit "$status" ;;
esac
