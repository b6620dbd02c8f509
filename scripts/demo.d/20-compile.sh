#!/usr/bin/env bash
# Demo step: compile the sample project into the gateway's memory images and
# print the files written and the Modbus register map they publish.
#   $1  the workspace folder (gatecraft-cli and PROJECTS inside it)
set -euo pipefail
WORKSPACE="$1"
PROJECT="$WORKSPACE/PROJECTS/Demo"
CLI="$WORKSPACE/gatecraft-cli"
MAP=$(mktemp)
trap 'rm -f "$MAP"' EXIT

echo "Compiling $PROJECT"
"$CLI" compile "$PROJECT"
echo
echo "Register map of $PROJECT (its first rows; \`gatecraft-cli regmap\` prints all)"
status=0
"$CLI" regmap "$PROJECT" --format md > "$MAP" || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
  cat "$MAP"
  exit "$status"
fi
head -n 8 "$MAP" | cut -c1-160
echo "... $(($(wc -l < "$MAP") - 2)) variables on registers $(sed -n '3p' "$MAP" | cut -d'|' -f2 | tr -d ' ')-$(tail -n1 "$MAP" | cut -d'|' -f3 | tr -d ' ')"
[ "$status" -eq 0 ] || echo "(some register ranges overlap: see the overlap column)"
