#!/usr/bin/env bash
# The real game in a real window on an X server (run under xvfb-run), played as a desktop player
# plays it, with xdotool's keys and mouse only: from the menu into level 1 with clicks; after the
# opening, Esc pauses and frees the mouse, a click on the level card's x closes it (two F12
# screenshots show the card gone and nothing else changed), Esc resumes; the mouse turns towards
# the puppy, W walks up to it, the mouse looks down at it and the level ends; Home on the complete
# panel goes back to the menu, whose Exit and Yes end the game. Most of its ~45 s are the game's own
# times: the opening, the celebration and the loading screens.
#   window_play_test.sh BARKHAUS WORK_DIR
set -euo pipefail
# Played in real time: a machine too loaded to keep the pace gets one more try.
if [ -z "${WINDOW_PLAY_ATTEMPT:-}" ]; then
  WINDOW_PLAY_ATTEMPT=1 "$0" "$@" && exit 0
  echo "window_play_test: trying once more" >&2
  WINDOW_PLAY_ATTEMPT=2 exec "$0" "$@"
fi
barkhaus=$1 dir=$2
rm -rf "$dir"
mkdir -p "$dir"
fail() {
  echo "window_play_test: $*" >&2
  [ -f "$dir/stderr" ] && tail -n 40 "$dir/stderr" >&2
  kill -TERM "$pid" 2>/dev/null || true
  exit 1
}
running() { kill -0 "$pid" 2>/dev/null; }
# Waits up to $2 seconds for a line of the game's log matching $1.
wait_for_line() {
  for _ in $(seq $(($2 * 10))); do
    grep -q -- "$1" "$dir/stderr" && return 0
    running || fail "the game exited while waiting for \"$1\""
    sleep 0.1
  done
  fail "no \"$1\" within $2 s"
}
shots() { ls -1tr "$dir"/data/screenshot-*.png 2>/dev/null || true; }

verbose=()
"$barkhaus" --help | grep -q -- '--verbose' && verbose=(--verbose)  # the log's info lines on stderr
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LP_NUM_THREADS=2 ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
"$barkhaus" --scene ui_scene --offline --window-size 1280x720 --data-dir "$dir/data" "${verbose[@]}" 2>"$dir/stderr" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Barkhaus$' | head -n 1) || fail "no game window"
sleep 1
running || fail "the game exited early"
# Laid out for 1280 x 720; xdotool counts from the window's top-left corner.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep "${3:-0.4}"
}
key() {
  xdotool key --window "$window" "$1"
  sleep "${2:-0.4}"
}

click 640 365   # Play
click 390 350   # House
click 250 330   # the tile of level 1
wait_for_line "the value of x: 0" 20
# The opening (15 s of game time) ends: the HUD shows and the mouse is captured.
wait_for_line "mouse: captured for looking" 60
sleep 0.3

key Escape      # pause
key F12
click 952 118   # the level card's x, over the pause panel
key F12
[ "$(shots | wc -l)" -eq 2 ] || fail "F12 saved $(shots | wc -l) screenshots, not 2"
python3 - $(shots) <<'PY' || fail "the level card did not close with the click"
import struct, sys, zlib

def read_png(path):
    data = open(path, "rb").read()
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 6, "RGBA8 expected"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), w * 4, [], bytearray(w * 4)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, rows

def changed(a, b, x0, y0, x1, y1):  # share of pixels in the box that differ, rows from the top
    total = diff = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            total += 1
            if any(abs(a[y][x * 4 + k] - b[y][x * 4 + k]) > 24 for k in range(3)):
                diff += 1
    return diff / total

w, h, before = read_png(sys.argv[1])
_, _, after = read_png(sys.argv[2])
card = changed(before, after, 300, 90, 980, 230)
rest = changed(before, after, 0, 300, w, h)
print(f"card region changed {card:.2f}, below it {rest:.2f}")
sys.exit(0 if card > 0.2 and rest < 0.01 else 1)
PY
key Escape      # resume: the HUD again, the mouse captured
[ "$(grep -c "mouse: captured for looking" "$dir/stderr")" -ge 2 ] || fail "Esc did not resume the level"

# The puppy is 2.5 m to the right of the start and 1.9 m behind it: 127 degrees to the right at a
# degree per pixel; W at 3 m/s for half a second; then down at it.
for _ in $(seq 31); do
  xdotool mousemove_relative -- 4 0
  sleep 0.02
done
xdotool mousemove_relative -- 3 0
sleep 0.3
xdotool keydown --window "$window" w
sleep 0.5
xdotool keyup --window "$window" w
sleep 0.3
# Down towards it a few degrees at a time, until the aim rests on it (slow frames may have walked
# the player a little less far).
for _ in $(seq 25); do
  grep -q "dog detect" "$dir/stderr" && break
  xdotool mousemove_relative -- 0 3
  sleep 0.1
done
wait_for_line "dog detect" 5
# The celebration (12 s of game time), then the complete panel: its Home goes back to the menu
# through the loading screen. The aim sees the puppy on every frame until the level's scene is gone.
detections() { grep -c "dog detect" "$dir/stderr" || true; }
seen=$(detections) still=0
for _ in $(seq 80); do
  running || fail "the game exited instead of going home"
  [ "$still" -eq 0 ] && click 640 520 0 # Home, once the panel shows; nothing there before
  sleep 0.5
  now=$(detections)
  if [ "$now" -eq "$seen" ]; then still=$((still + 1)); else still=0; fi
  seen=$now
  [ "$still" -ge 3 ] && break
done
[ "$still" -ge 3 ] || fail "Home on the complete panel did not leave the level"
sleep 1
click 1045 525  # Exit
click 480 450 0 # Yes
for _ in $(seq 50); do
  running || break
  sleep 0.1
done
running && fail "the game still runs after Exit and Yes"
wait "$pid" || fail "the game did not exit cleanly"
grep -q "^\[error\]" "$dir/stderr" && fail "errors in the log"
exit 0
