#!/bin/sh
# Builds the installer and starts it in build/demo, which holds the demo release (nox1000.zip
# and velmora.nfo). With a display the installer simply runs there. Without one it runs on a
# virtual display (Xvfb): the script takes a screenshot of the start look and one with the
# install panel open, says where they are, and quits the installer through its quit button.
# NOX_BUILD_DIR names another build directory than build/.
set -eu
cd "$(dirname "$0")/.."
build="${NOX_BUILD_DIR:-build}"

./scripts/install-deps.sh

echo "== build"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
cmake --build "$build" -j "$(nproc)" --target installer demo_release

cd "$build"
demo="$(pwd)/demo"
installer="$(pwd)/bin/installer"
cd "$demo"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "== starting the installer in $demo"
  exec "$installer"
fi

echo "== no display: starting the installer on a virtual display"
work=$(mktemp -d)
xvfb_pid=""
installer_pid=""
cleanup() {
  if [ -n "$installer_pid" ]; then kill "$installer_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display number itself and writes it to descriptor 5 once it is ready.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ]; do
  i=$((i + 1))
  if [ "$i" -gt 100 ]; then echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; fi
  sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

"$installer" >"$work/installer.log" 2>&1 &
installer_pid=$!
if ! window=$(timeout 30 xdotool search --sync --onlyvisible --name '^\[ NOX iNSTALLER \]$' | head -n 1) ||
   [ -z "$window" ]; then
  echo "The installer's window did not appear:"; cat "$work/installer.log"; exit 1
fi
sleep 2.5 # the fade-in takes 1.5 seconds

eval "$(xdotool getwindowgeometry --shell "$window")"
crop="$((WIDTH + 40))x$((HEIGHT + 40))+$((X - 20))+$((Y - 20))"
import -window root -crop "$crop" +repage "$demo/screenshot.png"
# The install button lies at 1, 68 in the window, 108 x 40 pixels; quit at 1, 146, 99 x 40.
xdotool mousemove $((X + 50)) $((Y + 88)) click 1
sleep 1
import -window root -crop "$crop" +repage "$demo/screenshot-panel.png"
xdotool mousemove $((X + 50)) $((Y + 166)) click 1
i=0
while kill -0 "$installer_pid" 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -gt 100 ]; then echo "The installer did not quit."; exit 1; fi
  sleep 0.1
done
installer_pid=""

echo "Screenshots of the installer on the virtual display:"
echo "  $demo/screenshot.png        (start)"
echo "  $demo/screenshot-panel.png  (install panel open)"
