#!/bin/bash
# Session recordings end to end: the whole autoplay tour recorded and replayed with every state
# hash matching; a window session (SDL's offscreen driver) replayed headless; a session killed with
# SIGKILL mid-level replayed up to its last frame; damaged, cut-off, other-content and
# other-simulation-version files refused or stopped with one clear line.
# usage: replay_cli_test.sh BARKHAUS WORKDIR CONTENT_DIR
set -u
barkhaus=$1 dir=$2 content=$3
rm -rf "$dir" && mkdir -p "$dir"
export SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2 MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# replay FILE EXPECTED_RC PATTERN [more args]: replays headless and checks the exit code and output.
replay() {
  local file=$1 want=$2 pattern=$3
  shift 3
  out=$("$barkhaus" --headless --replay "$file" --data-dir "$dir/replay-data" "$@" 2>&1 >"$dir/stdout")
  local rc=$?
  out="$(cat "$dir/stdout")"$'\n'"$(echo "$out" | grep -v '^\[' )"
  [ "$rc" -eq "$want" ] || fail "replay of $(basename "$file") exited $rc, not $want: $out"
  echo "$out" | grep -Eq "$pattern" || fail "replay of $(basename "$file") does not say /$pattern/: $out"
}

# The whole tour, headless.
"$barkhaus" --headless --autoplay --data-dir "$dir/tour" --record "$dir/tour.bhrec" >"$dir/tour.txt" 2>/dev/null ||
  fail "the recorded tour did not complete: $(cat "$dir/tour.txt")"
size=$(stat -c %s "$dir/tour.bhrec")
[ "$size" -lt 1000000 ] || fail "the tour's recording is $size bytes"
replay "$dir/tour.bhrec" 0 '^replay: 2[0-9]{4} frames, [0-9]+ state checks matched$'

# A flipped byte in the middle: the replay runs what comes before and stops, naming the place.
cp "$dir/tour.bhrec" "$dir/flipped.bhrec"
printf '\x5a' | dd of="$dir/flipped.bhrec" bs=1 seek=$((size / 2)) conv=notrunc status=none
replay "$dir/flipped.bhrec" 3 'STOPPED after [0-9]+ frames.*damaged (chunk|frame) at byte [0-9]+'
# ... and in the header: refused.
cp "$dir/tour.bhrec" "$dir/flipped-header.bhrec"
printf '\xff' | dd of="$dir/flipped-header.bhrec" bs=1 seek=20 conv=notrunc status=none
replay "$dir/flipped-header.bhrec" 2 'cannot replay.*(damaged|malformed)'
# Cut off: what is there replays; cut inside the header: refused.
head -c $((size / 3)) "$dir/tour.bhrec" >"$dir/cut.bhrec"
replay "$dir/cut.bhrec" 0 "frames, [0-9]+ state checks matched \(to the recording's last whole frame: the file is cut off"
head -c 30 "$dir/tour.bhrec" >"$dir/cut-header.bhrec"
replay "$dir/cut-header.bhrec" 2 'cannot replay.*cut off at byte 30'
printf 'not a recording' >"$dir/text.bhrec"
replay "$dir/text.bhrec" 2 'is not a barkhaus recording'
# Other content: refused with both hashes.
cp -r "$content" "$dir/other-content"
echo ' ' >>"$dir/other-content/ads.json"
replay "$dir/tour.bhrec" 2 'recorded with other content \(hash [0-9a-f]{16}, this content [0-9a-f]{16}\)' --content "$dir/other-content"
# Another simulation version: the header's version field (after the magic, the chunk head and the
# format version) raised, its checksum made good again.
python3 - "$dir/tour.bhrec" "$dir/other-version.bhrec" <<'PY'
import struct, sys, zlib
data = bytearray(open(sys.argv[1], 'rb').read())
length = data[9] | data[10] << 8
version = struct.unpack_from('<I', data, 14)[0]
struct.pack_into('<I', data, 14, version + 1)
struct.pack_into('<I', data, 12 + length, zlib.crc32(bytes(data[8:12 + length])))
open(sys.argv[2], 'wb').write(data)
PY
replay "$dir/other-version.bhrec" 2 'recorded by simulation version [0-9]+, this build is version [0-9]+'

# A window session replayed headless, to the same hashes.
window_env=(env SDL_VIDEODRIVER=offscreen)
if "${window_env[@]}" "$barkhaus" --screenshot "$dir/probe.png" --window-size 32x18 --data-dir "$dir/probe" >/dev/null 2>&1; then
  "${window_env[@]}" "$barkhaus" --autoplay --frames 600 --window-size 160x90 --data-dir "$dir/window" >/dev/null 2>&1
  recorded=("$dir"/window/recordings/session-*.bhrec)
  [ -f "${recorded[0]}" ] || fail "the window session left no recording in its data folder"
  replay "${recorded[0]}" 0 '^replay: 6[0-9]{2} frames, [0-9]+ state checks matched$'

  # Killed mid-level: everything up to the last frame written replays.
  "${window_env[@]}" "$barkhaus" --autoplay --level 1 --window-size 160x90 --data-dir "$dir/killed" --record "$dir/killed.bhrec" \
    >/dev/null 2>&1 &
  pid=$!
  # Until the level has begun (its recording past the menus; the file is laid out ahead in zeros), at most 20 s.
  for _ in $(seq 1 200); do
    [ "$(tr -d '\0' <"$dir/killed.bhrec" 2>/dev/null | wc -c)" -gt 6000 ] && break
    sleep 0.1
  done
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  replay "$dir/killed.bhrec" 0 "^replay: [0-9]+ frames, [0-9]+ state checks matched \(to the recording's last whole frame"
else
  echo "no offscreen GL here: the window cases are skipped"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all replay cases passed"
