#!/bin/sh
# The real installer on a virtual display: started in a fresh directory with the demo release,
# its window found by title, a screenshot compared with the skin, an installation driven with
# the mouse and the keyboard, the extracted files compared with the release, and the quit
# button checked to leave neither "data.tmp" nor the sound library behind.
#
# Usage: smoke.sh INSTALLER DEMO_DIR RELEASE_DIR SKIN_JPEG
set -eu
installer=$1
demo=$2
release=$3
skin=$4

fail() {
  echo "smoke: $*"
  [ -f "$work/installer.log" ] && sed 's/^/installer: /' "$work/installer.log"
  exit 1
}

work=$(mktemp -d /tmp/noxsmoke.XXXXXX)
xvfb_pid=""
installer_pid=""
cleanup() {
  if [ -n "$installer_pid" ]; then kill "$installer_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir "$work/run" "$work/runtime" "$work/target"
chmod 700 "$work/runtime"
cp "$demo/nox1000.zip" "$demo/velmora.nfo" "$work/run/"

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ]; do
  i=$((i + 1))
  [ "$i" -le 100 ] || fail "Xvfb did not start"
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"
# The sound library goes to a private directory below the runtime directory.
export XDG_RUNTIME_DIR="$work/runtime"
# Under AddressSanitizer: libxkbcommon-x11 passes strndup a name that is not terminated inside
# its buffer, which strndup allows (it stops at the length) but strict string checks report.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"; fi

(cd "$work/run" && exec "$installer") >"$work/installer.log" 2>&1 &
installer_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^\[ NOX iNSTALLER \]$' | head -n 1)
[ -n "$window" ] || fail "no window titled [ NOX iNSTALLER ]"
sleep 2.5 # past the 1.5-second fade-in
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 402 ] && [ "$HEIGHT" -eq 302 ] || fail "window is ${WIDTH}x${HEIGHT}"
[ -f "$work/run/data.tmp" ] || fail "data.tmp was not written"
[ -n "$(find "$work/runtime" -name '*.so')" ] || fail "the sound library was not written"

# The skin fills the window one pixel inside its edge; right of the buttons nothing covers it.
import -window root -crop "400x300+$((X + 1))+$((Y + 1))" +repage "$work/shot.png"
import -window root "$work/screen.png"
convert "$work/shot.png" -crop 280x300+120+0 +repage "$work/shot-right.png"
convert "$skin" -crop 280x300+120+0 +repage "$work/skin-right.png"
error=$(compare -metric RMSE "$work/shot-right.png" "$work/skin-right.png" null: 2>&1 |
  sed 's/.*(\(.*\)).*/\1/')
awk -v e="$error" 'BEGIN { exit !(e < 0.03) }' || fail "the window does not show the skin (RMSE $error)"

# install, then a click on the first drive of the tree to give it the focus, then the
# keyboard down to the target folder: type-ahead finds each name among the open items.
xdotool mousemove $((X + 50)) $((Y + 88)) click 1
sleep 0.5
xdotool mousemove $((X + 200)) $((Y + 70)) click 1
sleep 0.3
for part in $(echo "${work#/}/target" | tr '/' ' '); do
  xdotool key Right
  sleep 0.3
  xdotool key Right
  sleep 0.2
  xdotool type --delay 40 "$part"
  sleep 0.6
done
# ok, then wait for the completion message and confirm it.
xdotool mousemove $((X + 50)) $((Y + 208)) click 1
done_box=$(timeout 60 xdotool search --sync --onlyvisible --name '^Done$' | head -n 1)
[ -n "$done_box" ] || fail "no completion message (Done)"
xdotool windowfocus --sync "$done_box" key Return
sleep 0.5
diff -r "$release" "$work/target" >"$work/diff.log" 2>&1 || {
  cat "$work/diff.log"
  fail "the extracted files differ from the release"
}

# quit: the window shrinks away and the program ends.
xdotool mousemove $((X + 50)) $((Y + 166)) click 1
i=0
while kill -0 "$installer_pid" 2>/dev/null; do
  i=$((i + 1))
  [ "$i" -le 100 ] || fail "the installer did not quit"
  sleep 0.1
done
wait "$installer_pid" || fail "the installer ended with an error"
installer_pid=""
[ ! -e "$work/run/data.tmp" ] || fail "data.tmp remains"
[ -z "$(ls -A "$work/runtime")" ] || fail "the sound library remains: $(ls -A "$work/runtime")"
echo "smoke: skin shown (RMSE $error), demo release installed through the window, quit cleanly"
