#!/usr/bin/env python3
"""A sound input on a clock of its own, and where its sound went.

  sound_drift.py write FIFO FRAMES_PER_S SECONDS SEED GO_FILE
      Writes a quiet 1 kHz tone into the pipe source until GO_FILE exists,
      then 0.5 s of silence, then SECONDS of a known noise (seeded by SEED),
      paced at FRAMES_PER_S frames a second by this machine's clock (the
      source is declared as 48000 Hz, so 48048 is an input 0.1 % fast).
  sound_drift.py locate RECORDING SECONDS SEED [SKIP_S]
      Finds the noise in a recording of the output (s16le, 48000 Hz,
      stereo), 5 ms at a time, and reports every piece of it that was
      dropped and every silent gap, after SKIP_S seconds of its start:
      "located=N drops=N dropped_ms=X gaps=N gap_ms=X longest_gap_ms=X".

The noise is low-passed so that a resampled copy still matches it closely
at the nearest whole frame; each 5 ms of output is looked for next to where
the previous one was found, and further away only when it is not there.
"""
import array
import math
import os
import random
import sys
import time

RATE = 48000
BLOCK = 240  # 5 ms
LEVEL = 6000.0


def noise(seconds, seed):
    rnd = random.Random(seed)
    n = int(seconds * RATE)
    out = array.array("h", bytes(2 * n))
    a = b = 0.0
    for i in range(n):
        # two one-pole low passes: most of the energy under 3 kHz
        a = 0.7 * a + 0.3 * rnd.gauss(0.0, 1.0)
        b = 0.7 * b + 0.3 * a
        out[i] = max(-32767, min(32767, int(b * LEVEL * 4.0)))
    return out


def stereo(mono):
    st = array.array("h", bytes(4 * len(mono)))
    st[0::2] = mono
    st[1::2] = mono
    return st.tobytes()


def write(fifo, frames_per_s, seconds, seed, go_file):
    signal = stereo(noise(seconds, seed))
    tone = array.array("h", bytes(4 * BLOCK))
    for i in range(BLOCK):
        v = int(3000 * math.sin(2 * math.pi * 1000.0 * i / RATE))
        tone[2 * i] = tone[2 * i + 1] = v
    tone = tone.tobytes()
    silence = bytes(4 * BLOCK)
    fd = os.open(fifo, os.O_WRONLY)
    start = time.monotonic()
    written = 0

    def put(data):
        nonlocal written
        frames = len(data) // 4
        ahead = start + (written + frames) / frames_per_s - time.monotonic()
        if ahead > 0:
            time.sleep(ahead)
        os.write(fd, data)
        written += frames

    while not os.path.exists(go_file):
        put(tone)
    for _ in range(RATE // 2 // BLOCK):
        put(silence)
    for i in range(0, len(signal), 4 * BLOCK):
        put(signal[i:i + 4 * BLOCK])
    os.close(fd)


def dot(x, y):
    return sum(p * q for p, q in zip(x, y))


def locate(recording, seconds, seed, skip_s):
    source = noise(seconds, seed)
    raw = array.array("h")
    with open(recording, "rb") as f:
        raw.frombytes(f.read())
    out = raw[0::2]
    # The noise starts after the first half second of silence that follows
    # the tone.
    quiet = 0
    onset = None
    for i, v in enumerate(out):
        if abs(v) < 64:
            quiet += 1
        else:
            if quiet >= RATE * 3 // 10:
                onset = i
                break
            quiet = 0
    if onset is None:
        print("located=0 no onset of the noise found")
        return

    def match(o, s):
        if s < 0 or s + BLOCK > len(source):
            return -1.0
        x = out[o:o + BLOCK]
        y = source[s:s + BLOCK]
        xy = dot(x, y)
        yy = dot(y, y)
        xx = dot(x, x)
        if xx <= 0 or yy <= 0:
            return -1.0
        return xy / math.sqrt(xx * yy)

    def best(o, centre, reach):
        found, score = None, 0.0
        for lag in range(-reach, reach + 1):
            c = match(o, centre + lag)
            if c > score:
                found, score = centre + lag, c
        return found, score

    def search(o, centre, reach):
        # Coarse first (every other frame, the block's first quarter: the
        # noise is smooth enough for that), then the best few in full.
        x = out[o:o + BLOCK // 4]
        xx = dot(x, x)
        if xx <= 0:
            return None, 0.0
        rough = []
        for s in range(max(0, centre - reach), min(len(source) - BLOCK, centre + reach), 2):
            y = source[s:s + BLOCK // 4]
            yy = dot(y, y)
            if yy > 0:
                rough.append((dot(x, y) / math.sqrt(xx * yy), s))
        rough.sort(reverse=True)
        found, score = None, 0.0
        for _, s in rough[:8]:
            f, c = best(o, s, 2)
            if c > score:
                found, score = f, c
        return found, score

    # Anchored 10 ms in: a resampler on the way rings a little before the
    # onset itself.
    onset += 2 * BLOCK
    pos, score = best(onset, 2 * BLOCK, 2 * BLOCK)
    if pos is None or score < 0.9:
        print("located=0 the noise's start not found (best %.2f)" % score)
        return
    located = drops = gaps = searches = unmatched = 0
    dropped = gap_frames = longest_gap = run = 0
    skip_until = onset + int(skip_s * RATE)
    o = onset + BLOCK
    expected = pos + BLOCK
    while o + BLOCK <= len(out) and expected + BLOCK <= len(source):
        block = out[o:o + BLOCK]
        if max(abs(v) for v in block) < 64:
            run += BLOCK
            o += BLOCK
            expected += BLOCK
            continue
        found, score = best(o, expected, 3)
        if score < 0.9:
            # Not next to where it should be: a piece was dropped (or came
            # again); look up to 200 ms around.
            searches += 1
            found, score = search(o, expected, 9600)
        if found is None or score < 0.9:
            # Partly silent, or not found at all: step on.
            unmatched += 1
            if unmatched <= 5:
                sys.stderr.write("not found: output %.3f s, best %.2f\n" % ((o - onset) / RATE, score))
            o += BLOCK
            expected += BLOCK
            continue
        counted = o >= skip_until
        if run > 0:
            # Silence stood in for sound: a gap, unless the program's sound
            # went on where it left off (then it was only late).
            if counted and run * 1000 // RATE > 2:
                gaps += 1
                gap_frames += run
                longest_gap = max(longest_gap, run)
            run = 0
        skipped = found - expected
        if skipped > 24 and counted:
            drops += 1
            dropped += skipped
        located += 1
        o += BLOCK
        expected = found + BLOCK
    print("located=%d drops=%d dropped_ms=%.1f gaps=%d gap_ms=%.1f longest_gap_ms=%.1f unmatched=%d" % (
        located, drops, dropped * 1000.0 / RATE, gaps, gap_frames * 1000.0 / RATE, longest_gap * 1000.0 / RATE,
        unmatched))


def main():
    if sys.argv[1] == "write":
        write(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    else:
        locate(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]) if len(sys.argv) > 5 else 0.0)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
