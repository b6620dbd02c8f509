#!/usr/bin/env bash
# Names the tests that skipped in the last ctest run of each build folder:
# GoogleTest's "[  SKIPPED ] Suite.Test" and QtTest's "SKIP   : Class::slot()",
# read from the output of every test that ctest keeps (LastTest.log; ctest
# itself counts such a test as passed). Only logs newer than MARKER count, so
# a folder whose tests did not run this time says nothing.
#   scripts/skipped-tests.sh MARKER BUILD...
set -euo pipefail
marker=$1
shift
for build in "$@"; do
  log="$build/Testing/Temporary/LastTest.log"
  [ -f "$log" ] && [ "$log" -nt "$marker" ] || continue
  { grep -aE '^\[  SKIPPED \] [A-Za-z_]|^SKIP   : ' "$log" || true; } |
    sed -E 's/^\[  SKIPPED \] ([^ ]+).*/\1/; s/^SKIP   : ([^ ]+).*/\1/' |
    sed "s|\$| ($build)|"
done | sort -u
