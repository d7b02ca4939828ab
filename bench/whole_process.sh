#!/usr/bin/env bash
# The whole game played headless by `barkhaus --headless --autoplay`, each run in a fresh data
# folder, under /usr/bin/time -v: wall seconds of the process, game seconds summed over its level
# rows, game seconds per wall second, and the peak memory (maximum resident set size).
#   bench/whole_process.sh [BUILD_DIR] [RUNS]   (default build/bench, a Release build; 3 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
runs=${2:-3}
if [ ! -x "$build/app/barkhaus" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBARKHAUS_TESTS=OFF >/dev/null
  cmake --build "$build" -j4 --target barkhaus
fi
if [ ! -x /usr/bin/time ]; then
  echo "whole_process.sh: /usr/bin/time is missing (scripts/install-deps installs the package time)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for run in $(seq 1 "$runs"); do
  data="$work/data$run"
  mkdir "$data"
  # The game's exit code says whether every level was completed; the figures stand either way.
  code=0
  /usr/bin/time -v -o "$work/time$run" "$build/app/barkhaus" --headless --autoplay --data-dir "$data" \
    >"$work/out$run" 2>"$work/err$run" || code=$?
  if [ "$run" = 1 ]; then
    grep -E '^(level|autoplay)' "$work/out$run" | sed 's/^/  /'
  fi
  awk -v run="$run" -v code="$code" '
    FNR == 1 { file++ }
    file == 1 && /^level +[0-9]+ +attempt/ {
      game += $(NF - 3); frames += $(NF - 1); rows++
      if ($5 == "completed") done++
    }
    file == 2 && /Elapsed \(wall clock\)/ {
      n = split($NF, p, ":"); wall = 0
      for (i = 1; i <= n; i++) wall = wall * 60 + p[i]
    }
    file == 2 && /Maximum resident set size/ { rss = $NF / 1024 }
    END {
      printf "run %d: wall %.2f s, game %.1f s over %d frames, %.0f game s per wall s, peak memory %.1f MB; %d of %d level rows completed, exit code %d\n",
             run, wall, game, frames, (wall > 0 ? game / wall : 0), rss, done, rows, code
    }' "$work/out$run" "$work/time$run"
done
