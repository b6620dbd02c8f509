#!/usr/bin/env bash
# Renders every window into build/screenshots/*.png, offscreen, no display needed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target gatecraft-screenshots
mkdir -p build/xdg-runtime && chmod 700 build/xdg-runtime
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$PWD/build/xdg-runtime" \
  build/tools/screenshots/gatecraft-screenshots build/screenshots
