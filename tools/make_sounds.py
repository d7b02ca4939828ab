#!/usr/bin/env python3
"""Writes the game's sounds into content/sounds/, synthesised with the standard library only.

Run from the repository root: python3 tools/make_sounds.py
The output is committed; running it again gives the same bytes. With --check it writes nothing and
exits 1, naming each file that differs from what it would write (CTest "sounds_fresh" runs it).
"""
import io
import math
import os
import struct
import sys
import wave

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "sounds")
RATE = 22050


CHECK = "--check" in sys.argv[1:]
STALE = []


def write_wav(name, samples):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))
    data = buf.getvalue()
    path = os.path.join(ROOT, name)
    if CHECK:
        try:
            with open(path, "rb") as f:
                same = f.read() == data
        except OSError:
            same = False
        if not same:
            STALE.append(name)
        return
    os.makedirs(ROOT, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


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


# ---------------------------------------------------------------- the house's sounds

class Noise:
    """The same white noise on every run (a linear congruential source), -1..1."""

    def __init__(self, seed):
        self.seed = seed

    def __call__(self):
        self.seed = (self.seed * 1103515245 + 12345) & 0x7FFFFFFF
        return self.seed / 0x3FFFFFFF - 1.0


def lowpass(samples, cutoff):
    a = 1 - math.exp(-2 * math.pi * cutoff / RATE)
    y, out = 0.0, []
    for x in samples:
        y += a * (x - y)
        out.append(y)
    return out


def highpass(samples, cutoff):
    low = lowpass(samples, cutoff)
    return [x - l for x, l in zip(samples, low)]


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def mix_at(out, samples, at_seconds, gain=1.0):
    start = int(at_seconds * RATE)
    if len(out) < start + len(samples):
        out.extend([0.0] * (start + len(samples) - len(out)))
    for i, x in enumerate(samples):
        out[start + i] += gain * x
    return out


def normalise(samples, peak):
    top = max(1e-9, max(abs(x) for x in samples))
    return [x * peak / top for x in samples]


def fade(samples, attack=0.005, release=0.02):
    n = len(samples)
    a, r = max(1, int(attack * RATE)), max(1, int(release * RATE))
    return [x * min(1.0, i / a) * min(1.0, (n - 1 - i) / r) for i, x in enumerate(samples)]


def looped(samples, overlap=0.25):
    """A seamless loop: the tail is cross-faded into the head."""
    k = int(overlap * RATE)
    body, tail = samples[:-k], samples[-k:]
    for i in range(k):
        w = i / k
        body[i] = body[i] * w + tail[i] * (1 - w)
    return body


def footstep(seed, thump_hz, thump, noise_cut, noise, decay, seconds=0.14):
    rnd = Noise(seed)
    n = int(RATE * seconds)
    raw = [rnd() for _ in range(n)]
    hiss = lowpass(raw, noise_cut) if noise_cut < RATE / 2 else raw
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t * decay)
        out.append(env * (thump * math.sin(2 * math.pi * thump_hz * t * (1 - 2 * t)) + noise * hiss[i]))
    return normalise(fade(out, 0.001, 0.01), 0.7)


def creak(seed, seconds, f0, f1, thud_at=None):
    rnd = Noise(seed)
    out, phase, jitter = [], 0.0, 0.0
    n = int(RATE * seconds)
    for i in range(n):
        t = i / seconds / RATE
        jitter += 0.02 * (rnd() - jitter)
        f = f0 + (f1 - f0) * t + 60 * math.sin(2 * math.pi * 3.1 * t * seconds) + 400 * jitter
        phase += f / RATE
        saw = 2 * (phase % 1) - 1
        grain = 0.5 + 0.5 * math.sin(2 * math.pi * 23 * t * seconds)  # the hinge's stick-slip
        out.append(0.35 * saw * grain * math.sin(math.pi * min(t, 1)))
    out = lowpass(out, 2500)
    if thud_at is not None:
        thud = [math.sin(2 * math.pi * 65 * i / RATE) * math.exp(-i / RATE * 14) for i in range(int(RATE * 0.4))]
        knock = footstep(seed + 1, 140, 0.6, 1800, 0.5, 30, 0.2)
        mix_at(out, thud, thud_at, 0.9)
        mix_at(out, knock, thud_at, 0.6)
    return normalise(fade(out, 0.01, 0.05), 0.6)


def blip(freqs, each, volume=0.5):
    out = []
    for f in freqs:
        n = int(RATE * each)
        out += [volume * math.sin(2 * math.pi * f * i / RATE) * math.exp(-i / RATE * 8) for i in range(n)]
    return fade(out, 0.002, 0.03)


def glass_break(seed, seconds=1.3):
    rnd = Noise(seed)
    out = [0.0] * int(RATE * seconds)
    burst = highpass([rnd() * math.exp(-i / RATE * 9) for i in range(int(RATE * 0.5))], 1500)
    mix_at(out, burst, 0, 0.8)
    for k in range(24):  # shards: bright partials that ring and fall at random moments
        at = 0.02 + (rnd() * 0.5 + 0.5) * 0.8
        f = 2500 + (rnd() * 0.5 + 0.5) * 5000
        ring = [math.sin(2 * math.pi * f * i / RATE) * math.exp(-i / RATE * 25) for i in range(int(RATE * 0.25))]
        mix_at(out, ring, at, 0.25)
    return normalise(fade(out[: int(RATE * seconds)], 0.001, 0.1), 0.75)


def square(f, t):
    return 1.0 if (f * t) % 1 < 0.5 else -1.0


def computer_beep():
    out = []
    for f, d in ((988, 0.12), (0, 0.05), (1319, 0.2)):
        n = int(RATE * d)
        out += [0.25 * square(f, i / RATE) if f else 0.0 for i in range(n)]
    return fade(lowpass(out, 4000), 0.002, 0.02)


def fuse_box(seed):
    rnd = Noise(seed)
    out = footstep(seed, 90, 1.0, 900, 0.6, 20, 0.25)  # the lever's clunk
    n = int(RATE * 1.0)
    buzz = [0.0] * n
    for i in range(n):
        t = i / RATE
        hum = square(100, t) * 0.5 + math.sin(2 * math.pi * 200 * t) * 0.3 + 0.2 * rnd()
        buzz[i] = hum * min(1.0, t / 0.05) * math.exp(-t * 2.5)
    buzz = lowpass(buzz, 3000)
    mix_at(out, buzz, 0.08, 0.4)
    return normalise(fade(out, 0.001, 0.1), 0.7)


def crate_bars(seed):
    out = []
    for k, at in enumerate((0.0, 0.35, 0.7)):
        strike = []
        for i in range(int(RATE * 0.6)):
            t = i / RATE
            strike.append(sum(math.sin(2 * math.pi * f * t) * math.exp(-t * d) for f, d in ((523, 6), (1371, 9), (2612, 14), (3911, 20))) / 4)
        mix_at(out, strike, at, 1.0 - 0.15 * k)
        mix_at(out, footstep(seed + k, 180, 0.3, 6000, 0.6, 60, 0.05), at, 0.5)
    return normalise(fade(out, 0.001, 0.1), 0.6)


def fire_loop(seed, seconds=3.0):
    rnd = Noise(seed)
    n = int(RATE * (seconds + 0.25))
    rumble = lowpass(lowpass([rnd() for _ in range(n)], 300), 300)
    out = [3.0 * x for x in rumble]
    for k in range(int(seconds * 14)):  # crackles
        at = (rnd() * 0.5 + 0.5) * seconds
        pop = highpass([rnd() * math.exp(-i / RATE * 300) for i in range(int(RATE * 0.02))], 2000)
        mix_at(out, pop, at, 0.3 + 0.4 * (rnd() * 0.5 + 0.5))
    return normalise(looped(out[:n]), 0.5)


def hose_loop(seed, seconds=2.0):
    rnd = Noise(seed)
    n = int(RATE * (seconds + 0.25))
    hiss = highpass(lowpass([rnd() for _ in range(n)], 7000), 900)
    out = [x * (0.85 + 0.15 * math.sin(2 * math.pi * 6 * i / RATE)) for i, x in enumerate(hiss)]
    return normalise(looped(out), 0.45)


def bark(seed):
    rnd = Noise(seed)
    out, phase = [], 0.0
    for i in range(int(RATE * 0.18)):
        t = i / RATE
        f = 520 - 900 * t
        phase += f / RATE
        saw = 2 * (phase % 1) - 1
        out.append((0.8 * saw + 0.3 * rnd()) * math.exp(-t * 12) * min(1.0, t / 0.004))
    return lowpass(out, 1800)


def dog_loop(seed, seconds=4.0):
    rnd = Noise(seed)
    out = []
    for i in range(int(RATE * seconds)):  # panting: breath out, breath in, four times a second
        t = i / RATE
        env = max(0.0, math.sin(2 * math.pi * 4.2 * t)) ** 2
        out.append(0.25 * rnd() * env)
    out = lowpass(highpass(out, 400), 2200)
    mix_at(out, bark(seed + 1), 0.6, 1.0)
    mix_at(out, bark(seed + 2), 0.85, 0.9)
    return normalise(fade(out[: int(RATE * seconds)], 0.02, 0.02), 0.6)


def puppy_loop(seconds=3.0):
    out = [0.0] * int(RATE * seconds)
    for at, f0, length in ((0.1, 900, 0.55), (0.8, 1000, 0.7)):
        w, phase = [], 0.0
        n = int(RATE * length)
        for i in range(n):
            t = i / n
            f = f0 + 450 * math.sin(math.pi * t) - 200 * t + 25 * math.sin(2 * math.pi * 7 * t * length)
            phase += f / RATE
            w.append(math.sin(2 * math.pi * phase) * math.sin(math.pi * t) ** 1.5 * (1 + 0.3 * math.sin(4 * math.pi * phase)))
        mix_at(out, w, at, 0.5)
    return normalise(out[: int(RATE * seconds)], 0.55)


def enemy_steps_loop(seed, seconds=2.2):
    out = [0.0] * int(RATE * seconds)
    for k in range(4):  # heavy boots, 1.8 steps a second
        mix_at(out, footstep(seed + k, 70, 1.0, 900, 0.5, 14, 0.3), k * seconds / 4, 0.9 if k % 2 else 1.0)
    return normalise(out[: int(RATE * seconds)], 0.7)


def breath_loop(seed, seconds=3.0):
    rnd = Noise(seed)
    n = int(RATE * seconds)
    raw = lowpass(highpass([rnd() for _ in range(n)], 200), 1200)
    out = []
    for i, x in enumerate(raw):
        t = i / RATE / seconds
        # in (a third of the cycle), out (longer, rougher): a heavy breath each 1.5 s
        c = (t * 2) % 1
        env = math.sin(math.pi * c / 0.4) if c < 0.4 else 1.3 * math.sin(math.pi * (c - 0.4) / 0.6)
        out.append(x * max(0.0, env) ** 1.5)
    return normalise(fade(out, 0.01, 0.01), 0.5)


def alert_sting():
    out = []
    n = int(RATE * 0.9)
    for i in range(n):
        t = i / RATE
        chord = sum(math.sin(2 * math.pi * f * t) for f in (466, 494, 740, 988)) / 4
        out.append(chord * min(1.0, t / 0.005) * math.exp(-t * 4) + 0.3 * math.sin(2 * math.pi * 58 * t) * math.exp(-t * 8))
    return normalise(fade(out, 0.002, 0.1), 0.7)


def jingle(notes, beat, volume=0.4):
    out = []
    for k, f in enumerate(notes):
        n = int(RATE * (beat * (2.5 if k == len(notes) - 1 else 1)))
        out += [volume * (math.sin(2 * math.pi * f * i / RATE) + 0.3 * math.sin(4 * math.pi * f * i / RATE)) * math.exp(-i / RATE * 3.5) for i in range(n)]
    return fade(out, 0.003, 0.15)


def tick():
    return fade([0.6 * square(1800, i / RATE) * math.exp(-i / RATE * 60) for i in range(int(RATE * 0.07))], 0.001, 0.01)


def room_tone(seed, seconds, hum_hz, hum, hiss_cut, hiss, drips=0):
    rnd = Noise(seed)
    n = int(RATE * (seconds + 0.25))
    air = lowpass(lowpass([rnd() for _ in range(n)], hiss_cut), hiss_cut)
    out = [hiss * 8 * a + hum * math.sin(2 * math.pi * hum_hz * i / RATE) for i, a in enumerate(air)]
    for k in range(drips):
        at = 0.3 + k * seconds / drips + 0.3 * rnd()
        f = 1400 + 500 * rnd()
        drop = [math.sin(2 * math.pi * (f + 1500 * i / RATE) * i / RATE) * math.exp(-i / RATE * 40) for i in range(int(RATE * 0.12))]
        mix_at(out, drop, min(at, seconds - 0.2), 0.25)
    return looped(out[:n])


# Footsteps, one a stride, per floor material.
write_wav("step_wood.wav", footstep(11, 150, 0.8, 2500, 0.45, 35))
write_wav("step_tile.wav", footstep(12, 300, 0.4, RATE, 0.5, 60))
write_wav("step_carpet.wav", footstep(13, 110, 0.5, 600, 0.5, 40))
write_wav("step_concrete.wav", footstep(14, 120, 0.5, 4000, 0.7, 25, 0.18))
# Doors.
write_wav("door_open.wav", creak(21, 0.8, 320, 520))
write_wav("door_close.wav", creak(22, 0.7, 480, 300, thud_at=0.6))
# Picking up, and using it on each target.
write_wav("pickup.wav", blip([660, 990], 0.08))
write_wav("glass_break.wav", glass_break(31))
write_wav("computer_beep.wav", computer_beep())
write_wav("fuse_box.wav", fuse_box(32))
write_wav("crate_bars.wav", crate_bars(33))
# Loops heard from where they are.
write_wav("fire_loop.wav", fire_loop(41))
write_wav("hose_loop.wav", hose_loop(42))
write_wav("dog_loop.wav", dog_loop(43))
write_wav("puppy_loop.wav", puppy_loop())
write_wav("enemy_steps_loop.wav", enemy_steps_loop(44))
write_wav("enemy_breath_loop.wav", breath_loop(45))
# The level's moments.
write_wav("alert.wav", alert_sting())
write_wav("level_complete.wav", jingle([523, 659, 784, 1047], 0.12))
write_wav("level_failed.wav", jingle([392, 370, 349, 262], 0.22, 0.35))
write_wav("countdown_tick.wav", tick())
# A quiet ambience per floor.
write_wav("ambience_ground.wav", room_tone(51, 4.0, 55, 0.03, 400, 0.05))
write_wav("ambience_basement.wav", room_tone(52, 6.0, 45, 0.05, 250, 0.06, drips=3))

def song(chords, tune, beat=0.5, volume=0.22):
    """The menu's persistent track: a bar per chord (soft pad and a walking bass) under a tune of one
    note a beat (0: a rest), looping cleanly at the end of its last bar."""
    bar = 4 * beat
    n = int(RATE * bar * len(chords))
    out = [0.0] * n
    for k, chord in enumerate(chords):
        at = int(RATE * bar * k)
        for i in range(int(RATE * bar)):
            t = i / RATE
            swell = min(1.0, t / 0.3) * min(1.0, (bar - t) / 0.3)
            pad = sum(math.sin(2 * math.pi * f * t) for f in chord) / len(chord)
            root = chord[0] / 2 if (int(t / beat) % 2 == 0) else chord[2] / 2
            bass = math.sin(2 * math.pi * root * t) * math.exp(-(t % beat) * 4)
            out[at + i] += volume * (0.35 * pad * swell + 0.5 * bass)
    for k, f in enumerate(tune):
        if not f:
            continue
        at = int(RATE * beat * k)
        for i in range(int(RATE * beat * 1.5)):
            if at + i >= n:
                break
            t = i / RATE
            out[at + i] += volume * 0.8 * (math.sin(2 * math.pi * f * t) + 0.2 * math.sin(6 * math.pi * f * t)) * min(1.0, t / 0.01) * math.exp(-t * 3)
    return fade(out, 0.01, 0.05)


# The menu's two tracks (one is chosen at each start): four chords twice, a tune over them.
C3, E3, F3, G3, A3, B3, D3 = 131, 165, 175, 196, 220, 247, 147
Cmaj, Amin, Fmaj, Gmaj, Emin, Dmin = (C3, E3, G3), (A3, 262, 330), (F3, A3, 262), (G3, B3, 294), (E3, G3, B3), (D3, F3, A3)
write_wav("track1.wav", song([Cmaj, Amin, Fmaj, Gmaj] * 2,
                             [523, 659, 784, 659, 523, 440, 523, 0, 440, 523, 698, 659, 587, 494, 587, 0,
                              523, 659, 784, 880, 784, 659, 523, 0, 440, 523, 587, 494, 523, 0, 0, 0]))
write_wav("track2.wav", song([Amin, Fmaj, Cmaj, Gmaj, Amin, Dmin, Emin, Amin],
                             [440, 523, 659, 523, 440, 0, 349, 440, 523, 659, 784, 659, 587, 494, 392, 0,
                              440, 523, 659, 880, 698, 587, 523, 0, 494, 440, 392, 494, 440, 0, 0, 0], beat=0.55))

if CHECK and STALE:
    sys.stderr.write("stale against tools/make_sounds.py: " + ", ".join(STALE) + " (run python3 tools/make_sounds.py)\n")
    sys.exit(1)
