#!/usr/bin/env bash
# Demo step: compile the sample project into the gateway's memory images and
# print the files written and the Modbus register map they publish.
#   $1  the workspace folder (gatecraft-cli and PROJECTS inside it)
set -euo pipefail
WORKSPACE="$1"
PROJECT="$WORKSPACE/PROJECTS/Demo"
CLI="$WORKSPACE/gatecraft-cli"

echo "Compiling $PROJECT"
"$CLI" compile "$PROJECT"
echo
echo "Register map of $PROJECT"
status=0
"$CLI" regmap "$PROJECT" --format md || status=$?
if [ "$status" -eq 1 ]; then
  echo "(some register ranges overlap: see the overlap column)"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
