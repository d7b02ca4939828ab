#!/usr/bin/env bash
# The real game in a real window on an X server (run under xvfb-run): clicks with xdotool on the
# real menu (scene "ui_scene") go through the window's own input path to its buttons, and their
# effect shows: Exit opens the question, its Yes quits the game, which then exits by itself.
#   window_click_test.sh BARKHAUS WORK_DIR
set -euo pipefail
barkhaus=$1 dir=$2
rm -rf "$dir"
mkdir -p "$dir"
fail() {
  echo "window_click_test: $*" >&2
  [ -f "$dir/stderr" ] && cat "$dir/stderr" >&2
  kill -TERM "$pid" 2>/dev/null || true
  exit 1
}
running() { kill -0 "$pid" 2>/dev/null; }

export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LP_NUM_THREADS=2 ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
"$barkhaus" --scene ui_scene --offline --window-size 1280x720 --data-dir "$dir" 2>"$dir/stderr" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Barkhaus$' | head -n 1) || fail "no game window"
sleep 1  # its first frames on screen
running || fail "the game exited early"
# The menu is laid out for 1280 x 720; xdotool counts from the window's top-left corner.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.5
}
click 480 450  # where the question's Yes will be: nothing there on the main menu
running || fail "a click on the main menu's backdrop quit the game"
click 1045 525  # Exit: opens the question
running || fail "Exit quit at once instead of asking"
click 480 450  # Yes
for _ in $(seq 50); do
  running || break
  sleep 0.1
done
running && fail "the game still runs after Exit and Yes"
wait "$pid" || fail "the game did not exit cleanly"
grep -q "^\[error\]" "$dir/stderr" && fail "errors in the log"
exit 0
