#!/usr/bin/env bash
# Installs the system packages the build and the tests need, and only those
# that are missing. The one place that lists system packages.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config ccache
  qt6-base-dev qt6-serialport-dev qt6-serialbus-dev
  libpugixml-dev libssl-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth socat
  poppler-utils
  dpkg-dev help2man desktop-file-utils xdotool x11-apps python3-xlib
  g++-mingw-w64-x86-64-posix wine64
  qt6-charts-dev libqt6opengl6-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# --missing: only name the packages that would be installed (for run.sh's progress line).
if [ "${1:-}" = "--missing" ]; then
  echo "${missing[*]}"
  exit 0
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
