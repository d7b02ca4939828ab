#!/usr/bin/env bash
# Start-up figures of the barkhaus executable: wall time from exec to the end of the process after
# its first frame (`--frames 1`, so the figure includes the exit), min/median/max over RUNS runs:
#   headless, warm   the content cache in the data folder is there
#   headless, cold   the content cache is removed before each run
#   window gl33/es30 SDL's offscreen driver on Mesa's software rasteriser, each run with an empty
#                    Mesa shader cache folder of its own (what a first start on a phone pays)
# and the shared objects a headless start maps (ldd, LD_DEBUG=statistics).
#   [CONTENT=DIR] bench/startup.sh [BUILD_DIR] [RUNS] [BARKHAUS]   (default build/bench, a Release build; 10 runs;
#                    BARKHAUS: another executable to measure the same way, e.g. an older build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
runs=${2:-10}
exe=${3:-$build/app/barkhaus}
if [ ! -x "$exe" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBARKHAUS_TESTS=OFF >/dev/null
  cmake --build "$build" -j4 --target barkhaus
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
content=${CONTENT:-$(pwd)/content}  # CONTENT=DIR: another content folder

# Prints "label: min / median / max ms" over the runs of "$@" (a command), each preceded by $prepare.
measure() {
  local label=$1 prepare=$2
  shift 2
  local times=()
  for _ in $(seq 1 "$runs"); do
    eval "$prepare"
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "$label: the run failed: $*" >&2; return 1; }
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v label="$label" '
    { v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%-22s min %6.1f  median %6.1f  max %6.1f ms (%d runs)\n", label, v[1] / 1000, m / 1000, v[NR] / 1000, NR }'
}

data="$work/data"
mkdir -p "$data"
"$exe" --headless --frames 1 --data-dir "$data" --content "$content" >/dev/null 2>&1  # writes the cache
measure "headless, warm cache" ":" "$exe" --headless --frames 1 --data-dir "$data" --content "$content"
measure "headless, cold cache" "rm -f '$data/content.cache'" "$exe" --headless --frames 1 --data-dir "$data" --content "$content"
for path in gl33 es30; do
  flag=
  [ $path = es30 ] && flag=--gles
  measure "window $path" "rm -rf '$work/mesa'; mkdir '$work/mesa'" \
    env SDL_VIDEODRIVER=offscreen MESA_SHADER_CACHE_DIR="$work/mesa" MESA_GL_VERSION_OVERRIDE=3.3 \
    MESA_GLSL_VERSION_OVERRIDE=330 MESA_GLES_VERSION_OVERRIDE=3.0 \
    "$exe" --frames 1 $flag --data-dir "$data" --content "$content"
done
echo "shared objects of a headless start: $(ldd "$exe" | wc -l) (ldd)"
LD_DEBUG=statistics "$exe" --headless --frames 1 --data-dir "$data" --content "$content" 2>&1 >/dev/null |
  grep -E "total startup time|number of relocations:|objects loaded" | sed 's/^ *[0-9]*: */  /'
