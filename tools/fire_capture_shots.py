#!/usr/bin/env python3
"""Plays the fire level and a capture through the autoplay tour in the window (SDL's offscreen
driver, a scratch data folder with those levels unlocked) by the walkthroughs in
tools/shot_walkthroughs/, and puts their pictures into docs/levels/: the fire at 0, 3, 6 and 9 s
of spraying (timed from the first spray), and the capture just after the look, a second later and
beneath the fail panel. docs/levels/README.md is written again with them (tools/level_shots.py).

Run from anywhere: python3 tools/fire_capture_shots.py [path/to/barkhaus] (default: the release build ./play
makes, built or brought up to date first)
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import level_shots  # noqa: E402
import release_build  # noqa: E402

ROOT = level_shots.ROOT
OUT = level_shots.OUT
# (level index, the tour's picture, the name in docs/levels/)
SHOTS = [(5, "fire-0s", "fire-0s"), (5, "fire-3s", "fire-3s"), (5, "fire-6s", "fire-6s"), (5, "fire-9s", "fire-9s"),
         (5, "complete", "fire-complete"),
         (0, "caught", "capture"), (0, "caught-1s", "capture-1s"), (0, "failed", "capture-failed")]


def unlocked_data(path, levels):
    os.makedirs(path)
    db = sqlite3.connect(os.path.join(path, "settings.db"))
    db.execute("CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)")
    db.executemany("INSERT INTO settings(key, value) VALUES(?, ?)", [(f"Level{n}Status", 1) for n in levels])
    db.commit()
    db.close()


def main(argv):
    exe = release_build.barkhaus(argv)
    with tempfile.TemporaryDirectory() as tmp:
        walk = os.path.join(tmp, "walkthroughs")
        shutil.copytree(os.path.join(ROOT, "content", "walkthroughs"), walk)
        for name in os.listdir(os.path.join(ROOT, "tools", "shot_walkthroughs")):
            shutil.copyfile(os.path.join(ROOT, "tools", "shot_walkthroughs", name), os.path.join(walk, name))
        shots = os.path.join(tmp, "shots")
        for level in sorted({lv for lv, _, _ in SHOTS}):
            data = os.path.join(tmp, f"data{level}")
            unlocked_data(data, sorted({0, level}))
            tour = subprocess.run([exe, "--autoplay", "--level", str(level + 1), "--walkthroughs", walk, "--screenshots", shots,
                                   "--window-size", "960x540", "--offline", "--data-dir", data],
                                  env=dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy"),
                                  capture_output=True, text=True)
            sys.stdout.write(tour.stdout)
        os.makedirs(OUT, exist_ok=True)
        missing = []
        for level, picture, name in SHOTS:
            src = os.path.join(shots, f"level{level}-{picture}.png")
            if os.path.exists(src):
                shutil.copyfile(src, os.path.join(OUT, f"{name}.png"))
            else:
                missing.append(src)
    level_shots.write_table(level_shots.levels_in_docs())
    if missing:
        sys.exit("fire_capture_shots: the tour saved no " + ", ".join(os.path.basename(m) for m in missing))
    print("docs/levels/: " + ", ".join(name + ".png" for _, _, name in SHOTS))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
