#!/usr/bin/env bash
# Renders every window into build/screenshots/*.png, offscreen, no display needed.
#   scripts/screenshots.sh          all windows
#   scripts/screenshots.sh --docs   and copies the ones the README shows into docs/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target gatecraft-screenshots
mkdir -p build/xdg-runtime && chmod 700 build/xdg-runtime
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$PWD/build/xdg-runtime" \
  build/tools/screenshots/gatecraft-screenshots build/screenshots
if [ "${1:-}" = "--docs" ]; then
  mkdir -p docs
  cp build/screenshots/shell_main_window_project_open.png docs/main-window.png
  cp build/screenshots/tfscandecode_after.png docs/scan-after.png
  cp build/screenshots/tflive_values.png docs/live-values.png
  cp build/screenshots/tfscandecode_wireless.png docs/scan-wireless.png
  echo "README screenshots in docs/"
fi
