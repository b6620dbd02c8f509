#!/usr/bin/env bash
# The Debian package as a user meets it. Makes the package from a build folder
# (cpack), checks its contents (programs and links, LANGUAGE, desktop entry and
# icon, man pages, declared dependencies), installs it (with apt as root in CI,
# otherwise unpacked into a scratch root), and runs the installed programs as
# a user who cannot write where they lie: gatecraft-cli --version, the demo's
# compile step in the per-user workspace, and Gatecraft started on an X display
# (Xvfb with the xcb platform): its main window found by its title, a
# screenshot taken, the window closed as a window manager closes it.
#   scripts/package-test.sh BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
OUT="$PWD/$BUILD/deb"
TITLE="Configurator CFG7410"   # the main window's title for this build's model

TMP=$(mktemp -d)
chmod 755 "$TMP"   # the unprivileged user below reaches the scratch root through it
XVFB_PID=""
GUI_PID=""
INSTALLED_WITH_APT=0
cleanup() {
  [ -n "$GUI_PID" ] && kill "$GUI_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ "$INSTALLED_WITH_APT" -eq 1 ] && dpkg -r gatecraft >/dev/null 2>&1 || true
  chmod -R u+w "$TMP" 2>/dev/null || true
  rm -rf "$TMP"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

echo "== Making the package"
rm -rf "$OUT" && mkdir -p "$OUT"
cpack --config "$BUILD/CPackConfig.cmake" -B "$OUT"
DEB=$(ls "$OUT"/gatecraft_*.deb)
echo "Package: $DEB ($(stat -c %s "$DEB") bytes)"

echo "== Contents"
dpkg-deb -c "$DEB" > "$TMP/contents.txt"
for f in ./usr/bin/Gatecraft ./usr/bin/Romloader7410 ./usr/bin/gatecraft-cli ./usr/bin/gateway-sim \
         ./opt/gatecraft/Gatecraft ./opt/gatecraft/LANGUAGE/Italiano.lng ./opt/gatecraft/samples/Demo/ParGen.xml \
         ./usr/share/applications/gatecraft.desktop ./usr/share/icons/hicolor/scalable/apps/gatecraft.svg \
         ./usr/share/man/man1/gatecraft-cli.1.gz ./usr/share/man/man1/gateway-sim.1.gz; do
  grep -q " $f\( -> .*\)\?$" "$TMP/contents.txt" || fail "$f is not in the package"
done
depends=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $depends"
for d in libqt6widgets6 libqt6serialport6 qt6-qpa-plugins; do
  grep -q "$d" <<<"$depends" || fail "the package does not depend on $d"
done
dpkg-deb -x "$DEB" "$TMP/contents"
desktop-file-validate "$TMP/contents/usr/share/applications/gatecraft.desktop"
zcat "$TMP/contents/usr/share/man/man1/gatecraft-cli.1.gz" | grep -q "^wmbus\\\\-listen" \
  || fail "the man page of gatecraft-cli does not list its commands"

echo "== Installing"
if [ "$(id -u)" -eq 0 ] && [ -n "${CI:-}" ]; then
  # A clean machine's way: apt resolves the declared dependencies.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$DEB"
  INSTALLED_WITH_APT=1
  ROOT=""
else
  # The dependencies must resolve all the same (simulated, nothing changes).
  apt-get install -s "$DEB" > "$TMP/apt-simulation.txt" 2>&1 || { cat "$TMP/apt-simulation.txt"; fail "apt cannot install the package"; }
  ROOT="$TMP/root"
  dpkg-deb -x "$DEB" "$ROOT"
  chmod -R a-w "$ROOT/opt/gatecraft"
fi
echo "Installed under ${ROOT:-/}"

# The user: nobody when this runs as root (root may write anywhere), with a
# home of its own either way.
HOME_DIR="$TMP/home"
mkdir -p "$HOME_DIR/runtime" && chmod 700 "$HOME_DIR/runtime"
AS_USER=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$HOME_DIR"
  AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
as_user() {
  "${AS_USER[@]}" env -u XDG_DATA_HOME HOME="$HOME_DIR" XDG_RUNTIME_DIR="$HOME_DIR/runtime" "$@"
}

echo "== Running the installed programs"
as_user "$ROOT/usr/bin/gatecraft-cli" --version
WORKSPACE="$HOME_DIR/.local/share/Gatecraft"
as_user "$ROOT/usr/bin/gatecraft-cli" texts --summary --language Italiano
[ -f "$WORKSPACE/LANGUAGE/Italiano.lng" ] || fail "the per-user workspace $WORKSPACE did not get the languages"
as_user mkdir -p "$WORKSPACE/PROJECTS"
as_user cp -r --no-preserve=mode "$ROOT/opt/gatecraft/samples/Demo" "$WORKSPACE/PROJECTS/"
as_user "$ROOT/usr/bin/gatecraft-cli" compile "$WORKSPACE/PROJECTS/Demo"
[ -f "$WORKSPACE/PROJECTS/Demo/bin/bank.bin" ] || fail "the compile step wrote no bank.bin"

echo "== First start on an X display"
exec 3> "$TMP/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$TMP/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$TMP/display" ] && break; sleep 0.1; done
[ -s "$TMP/display" ] || { cat "$TMP/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$TMP/display")"
echo "Xvfb on $DISPLAY"
as_user env QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" "$ROOT/usr/bin/Gatecraft" > "$TMP/gatecraft.log" 2>&1 &
GUI_PID=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name "$TITLE" | head -n1) || true
if [ -z "$window" ]; then
  kill -0 "$GUI_PID" 2>/dev/null && echo "Gatecraft runs, but shows no window titled \"$TITLE\""
  cat "$TMP/gatecraft.log"
  fail "no main window"
fi
echo "Main window $window: \"$(xdotool getwindowname "$window")\""
sleep 1   # let it paint before the picture
xwd -root -silent -out "$OUT/first-start.xwd"
[ "$(stat -c %s "$OUT/first-start.xwd")" -gt 100000 ] || fail "the screenshot is empty"
echo "Screenshot: $OUT/first-start.xwd"
# The system Python, where the python3-xlib package puts its module. Asked
# again every 5 s: on a busy machine the first request may come before the
# program is ready to handle it.
for _ in 1 2 3 4 5 6; do
  /usr/bin/python3 scripts/x11-close-window.py "$window" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$GUI_PID" 2>/dev/null || break 2; sleep 0.1; done
done
if kill -0 "$GUI_PID" 2>/dev/null; then
  xwd -root -silent -out "$OUT/not-closed.xwd"
  cat "$TMP/gatecraft.log"
  fail "Gatecraft did not end after its window was closed (the screen: $OUT/not-closed.xwd)"
fi
gui_status=0
wait "$GUI_PID" || gui_status=$?
GUI_PID=""
[ "$gui_status" -eq 0 ] || { cat "$TMP/gatecraft.log"; fail "Gatecraft ended with $gui_status"; }
[ -f "$WORKSPACE/Gatecraft.xml" ] || fail "Gatecraft saved no settings in $WORKSPACE"
echo "Gatecraft closed cleanly; settings saved in $WORKSPACE/Gatecraft.xml"
