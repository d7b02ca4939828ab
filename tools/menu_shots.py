#!/usr/bin/env python3
"""Draws the pictures of the menu in docs/ with the game's window frontend on SDL's offscreen
driver. Each shot is the real menu scene in a scratch copy of content/, changed only so that it
opens on the panel to show: the menu component's main-menu reference and the panel's are swapped
(its start hook then shows the panel and hides the main menu), and the loading shot shows the
loading panel as it looks part-way, without starting the load. Levels 1 to 3 are unlocked in the
scratch data folder, so the level pages show open and locked levels.

Run from anywhere: python3 tools/menu_shots.py [path/to/barkhaus] (default: the release build ./play makes,
built or brought up to date first)
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import release_build

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SIZE = "960x540"
UNLOCKED = [1, 2]  # level indices; the menu unlocks index 0 itself, so levels 1 to 3 show open


def find(objects, path):
    o = None
    for name in path.split("/"):
        o = next(c for c in objects if c.get("name") == name)
        objects = o.get("children", [])
    return o


def component(o, kind):
    return next(c for c in o["components"] if c["type"] == kind)


def opening_on(field):
    """The menu opening on the panel the menu component holds in `field`."""
    def change(scene):
        menu = component(find(scene["objects"], "Menu"), "ui_levels")
        menu["MainMenu"], menu[field] = menu[field], menu["MainMenu"]
    return change


def level_page(page):
    def change(scene):
        opening_on("LevelSelectionD1")(scene)
        for p in range(3):
            find(scene["objects"], f"Canvas/LevelSelectionD1/Page{p}")["active"] = p == page
    return change


def loading(scene):
    opening_on("Loading")(scene)
    panel = find(scene["objects"], "Canvas/Loading")
    panel["components"] = [c for c in panel["components"] if c["type"] != "LoadingScreen"]
    find(scene["objects"], "Canvas/Loading/Loader")["active"] = True
    component(find(scene["objects"], "Canvas/Loading/Bar"), "Slider")["value"] = 0.6


def audio_card(scene):
    """The settings' Audio card: the menu component opens it in place of the main menu."""
    component(find(scene["objects"], "Menu"), "ui_levels")["MainMenu"] = "Canvas/AudioSettings"
    find(scene["objects"], "Canvas/MainMenu")["active"] = False


SHOTS = {  # name: change to the menu scene
    "menu_main": lambda scene: None,
    "menu_modes": opening_on("ModeSel"),
    "menu_levels": level_page(0),
    "menu_settings": opening_on("Setting"),
    "menu_audio": audio_card,
    "menu_loading": loading,
}


def run(exe, args, data):
    done = subprocess.run([exe, *args, "--offline", "--data-dir", data, "--window-size", SIZE],
                          env=dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", ALSOFT_DRIVERS="null"),
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"menu_shots: {' '.join(args)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")


def main(argv):
    exe = release_build.barkhaus(argv)
    os.makedirs(os.path.join(ROOT, "docs"), exist_ok=True)
    with open(os.path.join(ROOT, "content", "scenes", "ui_scene.json"), encoding="utf-8") as f:
        menu = f.read()
    with tempfile.TemporaryDirectory() as tmp:
        content = os.path.join(tmp, "content")
        shutil.copytree(os.path.join(ROOT, "content"), content)
        for name, change in SHOTS.items():
            scene = json.loads(menu)
            change(scene)
            with open(os.path.join(content, "scenes", f"{name}.json"), "w", encoding="utf-8") as f:
                json.dump(scene, f)

        data = os.path.join(tmp, "data")
        run(exe, ["--content", content, "--scene", "menu_main", "--frames", "1"], data)  # makes the store
        with sqlite3.connect(os.path.join(data, "settings.db")) as db:
            db.executemany("INSERT OR REPLACE INTO settings(key, value) VALUES(?, 1)",
                           [(f"Level{n}Status",) for n in UNLOCKED])
        for name in SHOTS:
            out = os.path.join(ROOT, "docs", f"{name}.png")
            run(exe, ["--content", content, "--scene", name, "--frames", "5", "--screenshot", out], data)
            print(os.path.relpath(out, ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
