#!/usr/bin/env bash
# Runs a Windows program under Wine (64-bit), quietly: no debug channels, no
# offer to install Mono or Gecko. WINEPREFIX picks the Windows folder tree;
# the Windows build keeps its own (test.sh sets it), created on first use.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/gatecraft-wine-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
exec "$wine" "$@"
