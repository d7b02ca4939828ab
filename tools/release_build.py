"""The game the docs tools draw with: the release build ./play makes (build/release), brought up to
date first so the pictures show the source as it is. A path given on the command line is used as
it stands."""
import os
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
BUILD = os.path.join(ROOT, "build", "release")


def barkhaus(argv):
    if argv:
        return argv[0]
    try:
        subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        "-DBARKHAUS_TESTS=OFF", "-DBARKHAUS_BENCH=OFF"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", BUILD, "-j", str(os.cpu_count() or 2), "--target", "barkhaus"], check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"cannot build the game in {BUILD} ({e}); run ./play once, or give the path of a barkhaus executable")
    return os.path.join(BUILD, "app", "barkhaus")
