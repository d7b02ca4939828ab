#!/usr/bin/env bash
# Frames per second of each level in the game's window at 1280x720, on Mesa's software rasteriser
# with 2 threads through SDL's offscreen driver, the process held to 2 cores (taskset -c $CORES,
# default 0,1). The window draws unpaced (--fps), so the figure is what the machine can draw, not
# the display's rate.
#   bench/window_fps.sh [BUILD_DIR] [LEVEL ...]   (default build/bench, a Release build; levels 1-13)
#   bench/window_fps.sh --tour [BUILD_DIR]        (one autoplay tour in the window through every level)
# A level with a walkthrough that the headless tour unlocks is played by autoplay in the window
# (`--autoplay --level N --fps`) and measured from its HUD showing to its end panel. Any other level
# is loaded with `--scene gamplay` and the level stored as the active one, and measured over
# FRAMES frames (default 600) with the player standing at its start, through the opening.
set -euo pipefail
cd "$(dirname "$0")/.."
tour=0
if [ "${1:-}" = --tour ]; then
  tour=1
  shift
fi
build=${1:-build/bench}
shift || true
levels=("$@")
[ ${#levels[@]} -eq 0 ] && levels=(1 2 3 4 5 6 7 8 9 10 11 12 13)
frames=${FRAMES:-600}
if [ ! -x "$build/app/barkhaus" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBARKHAUS_TESTS=OFF >/dev/null
  cmake --build "$build" -j4 --target barkhaus
fi
export SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
game=(taskset -c "${CORES:-0,1}" "$build/app/barkhaus" --window-size 1280x720 --fps)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The game plays itself from the splash as far as the walkthroughs go, at the window's frame rate
# (game time is real time here: a level takes as long as a player's).
if [ $tour = 1 ]; then
  mkdir "$work/data"
  "${game[@]}" --autoplay --verbose --data-dir "$work/data" >"$work/out" 2>"$work/err" || true
  grep -E "^(level|autoplay|fps)" "$work/out"
  grep -h -m1 "video driver" "$work/err" | sed "s/^\[info\] /window: /" || true
  awk '/^fps: level/ {
         rate = $0; sub(/.* play: /, "", rate); rate += 0
         if (min == "" || rate < min) { min = rate; busiest = $3 }
       }
       END { if (min != "") printf "busiest level: %d at %.1f fps\n", busiest, min }' "$work/out"
  exit 0
fi

# The progress a player has after the headless tour: every level it completes unlocks the next.
mkdir "$work/progress"
"$build/app/barkhaus" --headless --autoplay --data-dir "$work/progress" >"$work/tour" 2>/dev/null || true
unlocked=$(awk '/^level +[0-9]+ +attempt/ && $5 == "completed" { n = $2 + 1 } END { print (n ? n : 1) }' "$work/tour")
echo "the headless tour unlocks levels 1-$unlocked"

# Level $1 (counted from 1) in a fresh data folder holding it as the active level (its index, from
# 0), loaded straight into gameplay.
standing() {
  local n=$1 data="$work/standing$1" out="$work/out$1"
  mkdir "$data"
  python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)")
db.execute("INSERT INTO settings VALUES(?, ?)", ("activelevel", int(sys.argv[2]) - 1))
db.commit()' "$data/settings.db" "$n"
  "${game[@]}" --scene gamplay --frames "$frames" --verbose --data-dir "$data" >"$out" 2>"$out.err" || true
  line=$(grep -E "^fps: [0-9.]+ frames per second" "$out" | tail -1 || true)
  how="standing at the start for $frames frames"
}

results="$work/results"
: >"$results"
for n in "${levels[@]}"; do
  line=
  # The menu has a button for levels 1-12; level 13 follows level 12's next-level button. The
  # walkthrough files are named by the level's index (level 1: level0.json).
  if [ -f "content/walkthroughs/level$((n - 1)).json" ] && [ "$n" -le "$unlocked" ] && [ "$n" -lt 13 ]; then
    data="$work/level$n"
    cp -r "$work/progress" "$data"
    rm -f "$data/barkhaus.log"*
    "${game[@]}" --autoplay --level "$n" --verbose --data-dir "$data" >"$work/tour$n" 2>"$work/tour$n.err" || true
    line=$(grep -E "^fps: level +$n attempt [0-9]+ play:" "$work/tour$n" | tail -1 || true)
    how="autoplay, from the HUD to the end panel"
    if [ -z "$line" ]; then
      echo "level $n: autoplay in the window gave no figure: $(grep -E "^level $n: |^autoplay: " "$work/tour$n" | head -1)"
    fi
  fi
  [ -z "$line" ] && standing "$n"
  if [ -z "$line" ]; then
    echo "level $n: no figure ($how); the game said:"
    tail -3 "$work/out$n" "$work/out$n.err" | sed 's/^/    /'
    continue
  fi
  fps=$(sed -E 's/.* ([0-9.]+) frames per second.*/\1/' <<<"$line")
  slowest=$(sed -E 's/.*slowest frame ([0-9.]+) ms.*/\1/' <<<"$line")
  printf "level %2d: %6.1f fps, slowest frame %6.1f ms  (%s)\n" "$n" "$fps" "$slowest" "$how"
  echo "$n $fps" >>"$results"
done
renderer=$(grep -h -m1 "video driver" "$work"/*.err 2>/dev/null | head -1 | sed "s/^\[info\] //" || true)
[ -n "$renderer" ] && echo "window: $renderer"
if [ -s "$results" ]; then
  sort -k2 -g "$results" | head -1 | awk '{ printf "busiest level: %d at %.1f fps\n", $1, $2 }'
fi
