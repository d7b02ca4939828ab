#!/usr/bin/env python3
"""Writes the gameplay loading screen's backgrounds (content/pictures/loading_bg*.png): a dusk
gradient with the house's outline, one colour scheme each. Standard library only; the output is
committed, and running it again gives the same bytes.

Run from the repository root: python3 tools/make_loading_pictures.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_demo_assets import ROOT, write_png  # noqa: E402

W, H = 160, 90
SCHEMES = [((40, 50, 90), (200, 120, 80)), ((20, 40, 50), (90, 160, 140)), ((50, 30, 60), (220, 170, 90))]


def background(top, bottom):
    def pixel(x, y):
        t = y / (H - 1)
        sky = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
        ground = y > 70
        # The house: a block with a pitched roof and two lit windows.
        body = 50 <= x < 110 and 45 <= y <= 70
        roof = 25 <= y < 45 and abs(x - 80) <= (y - 25) * 1.6
        window = body and (58 <= x < 68 or 92 <= x < 102) and 52 <= y < 60
        if window:
            return (250, 220, 120, 255)
        if body or roof:
            return (25, 20, 25, 255)
        if ground:
            return (30, 45, 30, 255)
        return sky + (255,)
    return pixel


for i, (top, bottom) in enumerate(SCHEMES):
    write_png(os.path.join(ROOT, "pictures", f"loading_bg{i}.png"), W, H, background(top, bottom))
