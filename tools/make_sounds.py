#!/usr/bin/env python3
"""Writes the game's placeholder sounds into content/sounds/, with the standard library only.

Run from the repository root: python3 tools/make_sounds.py
The output is committed; running it again gives the same bytes.
"""
import math
import os
import struct
import wave

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "sounds")
RATE = 22050


def write_wav(name, samples):
    os.makedirs(ROOT, exist_ok=True)
    with wave.open(os.path.join(ROOT, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))


def tone(freq, seconds, volume=0.3, decay=0.0):
    n = int(RATE * seconds)
    return [volume * math.sin(2 * math.pi * freq * i / RATE) * math.exp(-decay * i / RATE) for i in range(n)]


def melody(notes, beat, volume=0.2):
    out = []
    for f in notes:
        out += tone(f, beat, volume, decay=3.0) if f else [0.0] * int(RATE * beat)
    return out


# A short click for the buttons.
write_wav("click.wav", tone(1200, 0.05, 0.5, decay=60))
# Two gentle background loops for the menu and the house.
C, D, E, G, A = 262, 294, 330, 392, 440
write_wav("track1.wav", melody([C, E, G, E, D, G, C, 0], 0.3))
write_wav("track2.wav", melody([A, G, E, D, E, G, A, 0], 0.3))
# A low hum for the house itself.
write_wav("house.wav", [0.08 * math.sin(2 * math.pi * 55 * i / RATE) * (0.6 + 0.4 * math.sin(2 * math.pi * 0.5 * i / RATE)) for i in range(RATE * 2)])


def caught_sting(seconds=2.0):
    """The capture: a thud and a burst of noise under a dissonant stab that slides down and fades."""
    n = int(RATE * seconds)
    seed = 12345
    out = []
    for i in range(n):
        t = i / RATE
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF  # the same noise on every run
        noise = (seed / 0x3FFFFFFF - 1.0) * math.exp(-t * 18)
        thud = math.sin(2 * math.pi * (70 * t - 25 * t * t)) * math.exp(-t * 6)
        slide = 1 - 0.18 * min(t / seconds, 1)
        stab = sum(math.sin(2 * math.pi * f * slide * t) for f in (415, 440, 622)) / 3
        stab *= min(t / 0.01, 1) * math.exp(-t * 2.2) * (0.75 + 0.25 * math.sin(2 * math.pi * 9 * t))
        out.append(0.35 * noise + 0.45 * thud + 0.4 * stab)
    return out


# The sting of being caught.
write_wav("caught.wav", caught_sting())
