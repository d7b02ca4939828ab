#!/usr/bin/env python3
"""Records tests/replays/ again: run it after raising the simulation version
(engine/core/recording.h) or when a change to the game moves what a regression replay shows.

Each tests/replays/NAME.json says how its session is played (`record`: the command line, an
autoplay session; `unlock_all_levels`: play the whole tour first in the scratch data folder, so
the session may choose any level) and what its CTest checks (`checks`: --replay-check
cases). NAME.bhrec is written again, then replayed with its checks; a check that no longer holds
is printed, to move to the frame where the moment now shows.

usage: tools/rerecord_replays.py [--barkhaus PATH] [NAME ...]
"""
import argparse
import json
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--barkhaus", default=str(ROOT / "build/dev/app/barkhaus"))
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    folder = ROOT / "tests/replays"
    cases = sorted(folder.glob("*.json"))
    if args.names:
        cases = [s for s in cases if s.stem in args.names]
    failed = 0
    for case_file in cases:
        case = json.loads(case_file.read_text())
        out = case_file.with_suffix(".bhrec")
        with tempfile.TemporaryDirectory() as data:
            if case.get("unlock_all_levels"):
                subprocess.run([args.barkhaus, "--headless", "--autoplay", "--data-dir", data],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            subprocess.run([args.barkhaus, *case["record"], "--data-dir", data, "--record", str(out)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        with tempfile.TemporaryDirectory() as data:
            check = [a for c in case.get("checks", []) for a in ("--replay-check", c)]
            r = subprocess.run([args.barkhaus, "--headless", "--replay", str(out), "--data-dir", data, *check],
                               capture_output=True, text=True, check=False)
        verdict = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else r.stderr.strip()
        print(f"{case_file.stem}: {out.stat().st_size} bytes; {verdict}")
        failed += r.returncode != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
