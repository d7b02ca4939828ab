#!/usr/bin/env python3
"""Plays every level through the autoplay tour in the window (SDL's offscreen driver, a scratch
data folder) and puts each level's opening, play and complete pictures into docs/levels/, with
docs/levels/README.md tabling them. A level the tour did not complete gets no row; the tour's own
report says why, and this script exits non-zero then.

Run from anywhere: python3 tools/level_shots.py [path/to/barkhaus] (default: the release build ./play makes,
built or brought up to date first)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import release_build

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "docs", "levels")
MOMENTS = ["opening", "play", "complete"]
SHOT = re.compile(r"level(\d+)(?:-attempt(\d+))?-(opening|play|complete|failed)\.png$")


def completed_attempts(shots_dir):
    """{level: the files of its last attempt that reached the complete panel, by moment}."""
    attempts = {}  # (level, attempt) -> {moment: path}
    for name in os.listdir(shots_dir):
        m = SHOT.match(name)
        if m:
            key = (int(m.group(1)), int(m.group(2) or 1))
            attempts.setdefault(key, {})[m.group(3)] = os.path.join(shots_dir, name)
    levels = {}
    for (level, attempt), files in sorted(attempts.items()):
        if all(moment in files for moment in MOMENTS):
            levels[level] = files  # a later completed attempt replaces an earlier one
    return levels


# Made by tools/fire_capture_shots.py; kept in the page whichever tool writes it.
FX_SECTION = [
    "", "## The fire and the capture", "",
    "Level 6's fire under the hose, sprayed without a break from the first spray: it burns down to a",
    "tenth of its size by the complete panel, 9 s on. And the capture in level 1: the moment after the",
    "look at the house enemy, a second later, and beneath the fail panel 2 s on",
    "(`python3 tools/fire_capture_shots.py`, walkthroughs in `tools/shot_walkthroughs/`).", "",
    "| 0 s | 3 s | 6 s | 9 s | The complete panel |", "| --- | --- | --- | --- | --- |",
    "| ![The fire before the spraying](fire-0s.png) | ![3 s into the spraying](fire-3s.png) "
    "| ![6 s into the spraying](fire-6s.png) | ![9 s into the spraying](fire-9s.png) "
    "| ![The complete panel over the fire](fire-complete.png) |", "",
    "| Caught | 1 s later | The fail panel |", "| --- | --- | --- |",
    "| ![Just caught](capture.png) | ![A second after the capture](capture-1s.png) "
    "| ![The fail panel over the capture](capture-failed.png) |",
]


def levels_in_docs():
    """{level: files} for every level whose three pictures are in docs/levels/."""
    levels = {}
    for level in range(13):
        files = {m: os.path.join(OUT, f"level{level}-{m}.png") for m in MOMENTS}
        if all(os.path.exists(f) for f in files.values()):
            levels[level] = files
    return levels


def write_table(levels):
    lines = ["# The levels", "",
             "Each level as the autoplay tour plays it (`python3 tools/level_shots.py`, 960 x 540): its",
             "opening, the moment play begins, and the level-complete panel.", "",
             "| Level | Opening | Play | Complete |", "| --- | --- | --- | --- |"]
    for level in sorted(levels):
        cells = " | ".join(f"![Level {level + 1}, {m}](level{level}-{m}.png)" for m in MOMENTS)
        lines.append(f"| {level + 1} | {cells} |")
    lines += FX_SECTION
    with open(os.path.join(OUT, "README.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main(argv):
    exe = release_build.barkhaus(argv)
    with tempfile.TemporaryDirectory() as tmp:
        shots = os.path.join(tmp, "shots")
        tour = subprocess.run([exe, "--autoplay", "--screenshots", shots, "--window-size", "960x540", "--offline",
                               "--data-dir", os.path.join(tmp, "data")],
                              env=dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", ALSOFT_DRIVERS="null"),
                              capture_output=True, text=True)
        sys.stdout.write(tour.stdout)
        levels = completed_attempts(shots) if os.path.isdir(shots) else {}
        if not levels:
            sys.stderr.write(tour.stderr)
            sys.exit(f"level_shots: the tour completed no level (exit {tour.returncode}); docs/levels/ is left as it was")
        os.makedirs(OUT, exist_ok=True)
        for name in os.listdir(OUT):
            if SHOT.match(name):
                os.remove(os.path.join(OUT, name))
        for level, files in levels.items():
            for moment in MOMENTS:
                shutil.copyfile(files[moment], os.path.join(OUT, f"level{level}-{moment}.png"))
        write_table(levels)
    print(f"docs/levels/: levels {', '.join(str(n + 1) for n in sorted(levels))}")
    if tour.returncode != 0:
        print(f"level_shots: the tour ended with exit {tour.returncode}; levels missing from the table were not completed",
              file=sys.stderr)
    return tour.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
