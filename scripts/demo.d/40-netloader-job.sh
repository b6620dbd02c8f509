#!/usr/bin/env bash
# Demo step: the Ethernet update's job file. The sample project is the serial
# variant, so it gets no job; a copy switched to the Ethernet variant (GW7410-B2)
# gets Netloader.xml, written into a scratch folder rather than the workspace.
#   $1  the workspace folder (gatecraft-cli and PROJECTS inside it)
set -euo pipefail
WORKSPACE="$1"
CLI="$WORKSPACE/gatecraft-cli"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

echo "Netloader job for the sample project (serial variant):"
"$CLI" netloader-job "$WORKSPACE/PROJECTS/Demo" --ip 127.0.0.1 --out "$TMP" || echo "(exit $?: no job, as expected)"

cp -r "$WORKSPACE/PROJECTS/Demo" "$TMP/Demo-B2"
"$CLI" params "$TMP/Demo-B2" --set Sel_Dev=1 > /dev/null
echo
echo "Netloader job for the Ethernet variant, configuration only:"
"$CLI" netloader-job "$TMP/Demo-B2" --ip 127.0.0.1 --no-firmware --out "$TMP"
grep -E "<(Title|IP_Address_Dev|Ope_FileName)>" "$TMP/Netloader.xml"
