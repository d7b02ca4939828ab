#!/usr/bin/env python3
"""Draws the pictures of the house in docs/ with the game's window frontend on SDL's offscreen
driver: each shot is a scene of the house prefab and one camera, in a scratch copy of content/.

Run from anywhere: python3 tools/house_shots.py [path/to/barkhaus] (default: the release build ./play makes,
built or brought up to date first)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import release_build

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SHOTS = {  # name: camera position and [pitch, yaw, roll], in the house's frame
    "house_front": ([8, 5, -11], [18, 0, 0]),
    "house_study": ([11.8, 1.7, 0.8], [15, 40, 0]),
    "house_living": ([6.5, 1.7, 6.0], [12, -65, 0]),
    "house_basement": ([10.8, -1.3, 0.6], [12, 25, 0]),
}


def main(argv):
    exe = release_build.barkhaus(argv)
    os.makedirs(os.path.join(ROOT, "docs"), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        content = os.path.join(tmp, "content")
        shutil.copytree(os.path.join(ROOT, "content"), content)
        for name, (pos, rot) in SHOTS.items():
            scene = {"objects": [{"prefab": "prefabs/house.json"},
                                 {"name": "MainCamera", "position": pos, "rotation": rot,
                                  "components": [{"type": "Camera", "fieldOfView": 70}]}]}
            with open(os.path.join(content, "scenes", f"{name}.json"), "w") as f:
                json.dump(scene, f)
        for name in SHOTS:
            out = os.path.join(ROOT, "docs", f"{name}.png")
            subprocess.run([exe, "--content", content, "--scene", name, "--frames", "10", "--screenshot", out,
                            "--data-dir", os.path.join(tmp, "data"), "--window-size", "960x540"],
                           check=True, env=dict(os.environ, SDL_VIDEODRIVER="offscreen"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
