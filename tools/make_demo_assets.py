#!/usr/bin/env python3
"""Writes the demo scene's pictures and sound into content/, with the standard library only.

Run from the repository root: python3 tools/make_demo_assets.py
The output is committed; running it again gives the same bytes.
"""
import math
import os
import struct
import wave
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), 0..255, y from the top."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def paw(x, y):
    """A dog's paw print, orange on clear, 64 x 64."""
    cx, cy = x + 0.5, y + 0.5
    pads = [(32, 42, 13), (17, 24, 6.5), (27, 15, 6.5), (37, 15, 6.5), (47, 24, 6.5)]
    inside = any((cx - px) ** 2 + (cy - py) ** 2 <= r * r for px, py, r in pads)
    return (240, 140, 40, 255) if inside else (0, 0, 0, 0)


def button(x, y):
    """A rounded blue button face, 128 x 48."""
    w, h, r = 128, 48, 12
    dx = max(r - x - 0.5, x + 0.5 - (w - r), 0)
    dy = max(r - y - 0.5, y + 0.5 - (h - r), 0)
    if dx * dx + dy * dy > r * r:
        return (0, 0, 0, 0)
    shade = 200 - y * 2
    return (40, 90, shade, 255)


def arrow(x, y):
    """An arrow pointing along +X (right), white, 32 x 32: the target indicator's."""
    cx, cy = x + 0.5 - 16, y + 0.5 - 16
    head = cx >= 2 and abs(cy) <= 14 - cx
    shaft = -14 <= cx < 2 and abs(cy) <= 4
    return (255, 255, 255, 255) if head or shaft else (0, 0, 0, 0)


def write_beep(path, seconds=0.25, rate=22050, hz=880.0):
    """A short sine beep with a soft start and end, 16-bit mono."""
    n = int(seconds * rate)
    frames = bytearray()
    for i in range(n):
        envelope = min(1.0, i / (0.01 * rate), (n - i) / (0.05 * rate))
        frames.extend(struct.pack("<h", int(12000 * envelope * math.sin(2 * math.pi * hz * i / rate))))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def main():
    write_png(os.path.join(ROOT, "pictures", "demo_paw.png"), 64, 64, paw)
    write_png(os.path.join(ROOT, "pictures", "demo_button.png"), 128, 48, button)
    write_png(os.path.join(ROOT, "pictures", "demo_arrow.png"), 32, 32, arrow)
    write_beep(os.path.join(ROOT, "sounds", "demo_beep.wav"))


if __name__ == "__main__":
    main()
