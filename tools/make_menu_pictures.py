#!/usr/bin/env python3
"""Writes the menu's and the splash's pictures (content/pictures/menu_*.png, ui_*.png): the night
backdrop with the house, white button faces, cards and icons that the scenes tint with their
Image colour. Standard library only; the output is committed, and running it again gives the same
bytes.

Run from the repository root: python3 tools/make_menu_pictures.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_demo_assets import ROOT, write_png  # noqa: E402


def coverage(d):
    """Anti-aliased coverage of a pixel whose centre is d pixels outside an edge (negative: inside)."""
    return max(0.0, min(1.0, 0.5 - d))


def rounded_box(x, y, w, h, r):
    """Signed distance from the pixel centre (x, y) to a w x h box with corner radius r."""
    px, py = abs(x + 0.5 - w / 2) - (w / 2 - r), abs(y + 0.5 - h / 2) - (h / 2 - r)
    outside = math.hypot(max(px, 0), max(py, 0))
    return outside + min(max(px, py), 0) - r


def face(w, h, r, rim=3):
    """A white button face: a soft top-to-bottom shade and a darker rim along the bottom edge, so
    that a tint keeps it readable as something to press."""
    def pixel(x, y):
        a = coverage(rounded_box(x, y, w, h, r))
        if a <= 0:
            return (0, 0, 0, 0)
        inner = rounded_box(x, y + rim, w, h - rim, r)  # the face without the bottom rim
        shade = 255 - int(40 * y / h) if inner < 0 else 150
        return (shade, shade, shade, int(255 * a))
    return pixel


def card(w, h, r):
    """A plain white card with a 2-pixel lighter border, for panels behind text."""
    def pixel(x, y):
        d = rounded_box(x, y, w, h, r)
        a = coverage(d)
        if a <= 0:
            return (0, 0, 0, 0)
        v = 255 if d > -3 else 225
        return (v, v, v, int(255 * a))
    return pixel


def lock(x, y):
    """A white padlock, 96 x 96: a body with a keyhole under a shackle."""
    cx, cy = x + 0.5, y + 0.5
    body = rounded_box(x - 18, y - 44, 60, 44, 8)
    hole = min(math.hypot(cx - 48, cy - 62) - 6, rounded_box(x - 45, y - 62, 6, 16, 2))
    ring = abs(math.hypot(cx - 48, cy - 44) - 17) - 5  # the shackle: a ring cut at the body
    shackle = ring if cy <= 46 else 99
    a = max(min(coverage(body), 1 - coverage(hole)), coverage(shackle))
    return (255, 255, 255, int(255 * a))


def chevron(pointing_right):
    """A white chevron, 64 x 64, pointing right or left."""
    def pixel(x, y):
        cx, cy = x + 0.5 - 32, y + 0.5 - 32
        if not pointing_right:
            cx = -cx
        # Distance to the two strokes from (-10, -20) to (12, 0) to (-10, 20).
        def segment(ax, ay, bx, by):
            vx, vy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((cx - ax) * vx + (cy - ay) * vy) / (vx * vx + vy * vy)))
            return math.hypot(cx - ax - t * vx, cy - ay - t * vy)
        d = min(segment(-10, -20, 12, 0), segment(12, 0, -10, 20)) - 6
        return (255, 255, 255, int(255 * coverage(d)))
    return pixel


def paw_at(cx, cy, size):
    """Whether (cx, cy) falls in a paw print of the given size centred at the origin."""
    pads = [(0, 0.16, 0.2), (-0.24, -0.11, 0.1), (-0.08, -0.25, 0.1), (0.08, -0.25, 0.1), (0.24, -0.11, 0.1)]
    return any(math.hypot(cx - px * size, cy - py * size) <= r * size for px, py, r in pads)


def paw(x, y):
    """An orange paw print, 128 x 128, its edges smoothed by 4 x 4 samples a pixel."""
    hits = sum(paw_at(x + (i + 0.5) / 4 - 64, y + (j + 0.5) / 4 - 64, 150) for i in range(4) for j in range(4))
    return (245, 150, 50, hits * 255 // 16)


def hashed(x, y):
    """A well-mixed integer from a pixel's coordinates, for scattering stars."""
    v = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
    v = ((v ^ (v >> 13)) * 1274126177) & 0xFFFFFFFF
    return v ^ (v >> 16)


def backdrop(w, h):
    """The night over the house: a deep-blue sky with stars and a moon, the house's outline with
    lit windows on a hill, and paw prints crossing the grass."""
    horizon = int(h * 0.78)
    # Paw prints walking from the lower left towards the house, left and right feet in turn.
    trail = [(w * (0.06 + 0.075 * i), h * (0.95 - 0.012 * i) + (h * 0.03 if i % 2 else 0)) for i in range(7)]

    def pixel(x, y):
        cx, cy = x + 0.5, y + 0.5
        t = y / (h - 1)
        sky = (int(18 + 40 * t), int(22 + 38 * t), int(52 + 50 * t))
        hill = horizon - 10 * math.cos((cx - w * 0.62) / w * math.pi)
        if cy >= hill:
            if any(paw_at(cx - px, cy - py, h * 0.09) for px, py in trail):
                return (52, 78, 56, 255)
            return (26, 44, 32, 255)
        hx, top = w * 0.8, horizon - h * 0.34  # the house: a block and a pitched roof
        body = abs(cx - hx) <= w * 0.11 and cy >= horizon - h * 0.22
        roof = top <= cy < horizon - h * 0.22 and abs(cx - hx) <= (cy - top) * 1.45
        chimney = abs(cx - hx - w * 0.06) <= w * 0.012 and top + 6 <= cy < horizon - h * 0.22
        if body or roof or chimney:
            wy = horizon - h * 0.17
            lit = body and wy <= cy < wy + h * 0.06 and any(abs(cx - hx - o * w) <= w * 0.025 for o in (-0.06, 0, 0.06))
            return (250, 214, 120, 255) if lit else (14, 12, 20, 255)
        moon = math.hypot(cx - w * 0.2, cy - h * 0.22) - h * 0.085
        if moon < 1:
            a = coverage(moon)
            return tuple(int(s + (v - s) * a) for s, v in zip(sky, (240, 236, 210))) + (255,)
        glow = max(0.0, 1 - math.hypot(cx - w * 0.2, cy - h * 0.22) / (h * 0.35))
        sky = tuple(min(255, int(v + 40 * glow * glow)) for v in sky)
        star = hashed(x, y) % 331 == 0 and cy < horizon - h * 0.25
        return (220, 225, 240, 255) if star else sky + (255,)
    return pixel


def main():
    pictures = os.path.join(ROOT, "pictures")
    write_png(os.path.join(pictures, "menu_backdrop.png"), 448, 224, backdrop(448, 224))
    write_png(os.path.join(pictures, "ui_button.png"), 256, 80, face(256, 80, 22))
    write_png(os.path.join(pictures, "ui_tile.png"), 160, 160, face(160, 160, 26, rim=5))
    write_png(os.path.join(pictures, "ui_round.png"), 96, 96, face(96, 96, 48))
    write_png(os.path.join(pictures, "ui_card.png"), 240, 160, card(240, 160, 20))
    write_png(os.path.join(pictures, "ui_lock.png"), 96, 96, lock)
    write_png(os.path.join(pictures, "ui_paw.png"), 128, 128, paw)
    write_png(os.path.join(pictures, "ui_chevron_right.png"), 64, 64, chevron(True))
    write_png(os.path.join(pictures, "ui_chevron_left.png"), 64, 64, chevron(False))


if __name__ == "__main__":
    main()
