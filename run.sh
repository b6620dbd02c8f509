#!/usr/bin/env bash
# Installs what is missing, builds in Release, installs the programs with the
# LANGUAGE folder into workspace/ and starts Gatecraft. One line per stage; the
# whole output is in build-release/run.log, its tail shown when a stage fails.
#   ./run.sh          the configurator (the demo when there is no display)
#   ./run.sh --demo   the headless road through gatecraft-cli on the sample project
set -euo pipefail
cd "$(dirname "$0")"
export LC_COLLATE=C

JOBS=${JOBS:-$(nproc)}
BUILD=build-release
WORKSPACE="$PWD/workspace"

# One line per stage; the compiler's output goes to the log, shown on failure.
. scripts/stage.sh
STAGE_LOG="$PWD/$BUILD/run.log"
stage_start_log
echo "Full log: $STAGE_LOG"
missing=$(scripts/install-deps.sh --missing)
if [ -n "$missing" ]; then
  stage "Installing the system packages $missing" scripts/install-deps.sh
else
  echo "System packages: all there"
fi
stage "Configuring the Release build" \
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DGATECRAFT_TESTS=OFF -DGATECRAFT_BENCH=OFF
stage "Building Gatecraft, gatecraft-cli and Romloader7410 ($JOBS jobs)" cmake --build "$BUILD" -j "$JOBS"
stage "Installing the programs into $WORKSPACE" cmake --install "$BUILD" --prefix "$WORKSPACE"
mkdir -p "$WORKSPACE/MASTER" "$WORKSPACE/PROJECTS" "$WORKSPACE/LANGUAGE"

demo=0
if [ "${1:-}" = "--demo" ]; then
  demo=1
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here (DISPLAY and WAYLAND_DISPLAY are unset): running ./run.sh --demo instead."
  demo=1
fi

if [ "$demo" -eq 0 ]; then
  echo "Starting Gatecraft"
  exec "$WORKSPACE/Gatecraft"
fi

echo "Starting the demo"
echo "== Workspace: $WORKSPACE"
cp -r data/samples/. "$WORKSPACE/PROJECTS/"
echo "Sample projects in PROJECTS: $(cd "$WORKSPACE/PROJECTS" && ls -d -- */ | tr -d / | tr '\n' ' ')"
echo "== Version"
"$WORKSPACE/gatecraft-cli" --version
echo "== Text table"
"$WORKSPACE/gatecraft-cli" texts --summary
for lng in "$WORKSPACE"/LANGUAGE/*.lng; do
  [ -e "$lng" ] || continue
  "$WORKSPACE/gatecraft-cli" texts --summary --language "$(basename "$lng" .lng)"
done

# Later steps of the road (compile, flash, scan) add their scripts here; each
# gets the workspace folder.
if [ -d scripts/demo.d ]; then
  for step in scripts/demo.d/*; do
    if [ -f "$step" ] && [ -x "$step" ]; then
      echo "== $(basename "$step")"
      "$step" "$WORKSPACE"
    fi
  done
fi
echo "== Demo done"
