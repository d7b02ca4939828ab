#!/usr/bin/env python3
"""Writes the pictures of the capture (content/pictures/catch_*.png): a dark red vignette that closes
in on the view, and the silhouette of the enemy who caught the player. Standard library only; the
output is committed, and running it again gives the same bytes.

Run from the repository root: python3 tools/make_catch_pictures.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_demo_assets import ROOT, write_png  # noqa: E402


def smooth(a, b, v):
    t = min(max((v - a) / (b - a), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def vignette(x, y, w=160, h=90):
    """Clear in the middle, dark red towards the edges and darkest in the corners."""
    dx, dy = (x + 0.5) / w * 2 - 1, (y + 0.5) / h * 2 - 1
    r = math.hypot(dx, dy * 0.9)
    a = smooth(0.35, 1.25, r)
    return (int(120 * (1 - 0.5 * a)), 0, 0, int(255 * a))


def silhouette(x, y, w=128, h=160):
    """Head and shoulders, black with a soft edge, two red eyes; y from the top."""
    cx, cy = x + 0.5, y + 0.5
    head = math.hypot((cx - 64) / 26, (cy - 44) / 31)
    shoulders = math.hypot((cx - 64) / 62, (cy - 160) / 78)
    neck = abs(cx - 64) < 15 and 60 < cy < 100
    d = min(head, shoulders)
    a = 1.0 if neck else 1 - smooth(0.94, 1.0, d)
    for ex in (53, 75):
        if math.hypot(cx - ex, (cy - 42) * 1.8) < 4.2:
            return (230, 30, 20, 255)
    return (8, 4, 4, int(255 * a))


write_png(os.path.join(ROOT, "pictures", "catch_vignette.png"), 160, 90, vignette)
write_png(os.path.join(ROOT, "pictures", "catch_silhouette.png"), 128, 160, silhouette)
