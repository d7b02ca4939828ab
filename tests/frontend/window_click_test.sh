#!/usr/bin/env bash
# The real game in a real window on an X server (run under xvfb-run): a click with xdotool on a
# menu button reaches the button through the window's own input path, and its effect shows: the
# button plays a sound, which SDL's disk audio driver writes to a file (silence is zero bytes).
#   window_click_test.sh BARKHAUS CONTENT_DIR WORK_DIR
set -euo pipefail
barkhaus=$1 content=$2 dir=$3
rm -rf "$dir"
mkdir -p "$dir"
fail() {
  echo "window_click_test: $*" >&2
  [ -f "$dir/stderr" ] && cat "$dir/stderr" >&2
  kill -TERM "$pid" 2>/dev/null || true
  exit 1
}
audible() { [ -f "$dir/audio.raw" ] && [ "$(tr -d '\000' <"$dir/audio.raw" | head -c 64 | wc -c)" -gt 0 ]; }

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.raw" LP_NUM_THREADS=2
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
"$barkhaus" --content "$content" --scene Menu --window-size 640x360 --data-dir "$dir" 2>"$dir/stderr" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Barkhaus$' | head -n 1) || fail "no game window"
# The game is drawing once its first frames are on screen; give it a moment of frames.
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the game exited early"
audible && fail "a sound played before the click"
xdotool mousemove --window "$window" 150 30 click 1  # the backdrop beside the button
sleep 0.5
audible && fail "a click beside the button played its sound"
xdotool mousemove --window "$window" 320 180 click 1  # the middle of the Settings button
for _ in $(seq 50); do
  audible && break
  sleep 0.1
done
audible || fail "the click on the button played nothing"
kill -TERM "$pid"  # SDL turns it into a quit: the game closes its window and exits cleanly
wait "$pid" || fail "the game did not exit cleanly after SIGTERM"
