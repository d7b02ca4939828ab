#!/usr/bin/env bash
# The renderer's figures on Mesa's software rasteriser (2 threads) through SDL's offscreen driver,
# at 1280x720 on the generated level of 500 props (alone, and with 2,000 particles and the HUD), for
# the OpenGL 3.3 and the OpenGL ES 3.0 path:
# frame rate (render_bench), time from process start to the first frame and peak memory of the
# window build (render_startup under /usr/bin/time -v).
#   bench/render_bench.sh [BUILD_DIR]    (default build/bench, a Release build with the benchmarks)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
if [ ! -x "$build/bench/render_bench" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBARKHAUS_TESTS=OFF >/dev/null
  cmake --build "$build" -j4 --target render_bench render_startup
fi
export SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
export MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330 MESA_GLES_VERSION_OVERRIDE=3.0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

for path in gl33 es30; do
  if [ $path = es30 ]; then gles=1; flag=--gles; else gles=0; flag=; fi
  echo "== $path"
  BARKHAUS_GLES=$gles "$build/bench/render_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    | awk '/_mean|_median/ { what = ($1 ~ /\/500\/1\//) ? "level, 2,000 particles, HUD" : "level"; for (i = 1; i <= NF; i++) if ($i ~ /^items_per_second=/) { split($i, v, "="); print "  frames per second, " what " (" ($1 ~ /mean/ ? "mean" : "median") "): " v[2] } }'
  BARKHAUS_LAUNCH_NS=$(date +%s%N) /usr/bin/time -v "$build/bench/render_startup" --frames 300 $flag >"$log" 2>&1
  grep -E "^first frame|^paced loop" "$log" | sed 's/^/  /'
  awk -F': ' '/Maximum resident set size/ { printf "  peak memory: %.1f MB\n", $2 / 1024 }' "$log"
done
