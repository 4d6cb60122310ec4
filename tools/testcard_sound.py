#!/usr/bin/env python3
"""The test card's sound: a quiet 440 Hz tone with a short loud click at each
whole second, written in real time into a PulseAudio pipe source's FIFO
(s16le, 48000 Hz, stereo).

The clock is CLOCK_MONOTONIC_RAW, which is what Wine's performance counter
counts (in 100 ns steps), so the clicks fall on the same whole seconds as the
test card's flashes. Each 5 ms block is written when its last sample is due,
as a sound card hands over what it has just recorded.

    testcard_sound.py FIFO [SECONDS]
"""
import math
import os
import struct
import sys
import time

RATE = 48000
BLOCK = 240  # 5 ms
TONE_HZ = 440.0
TONE = 0.08  # of full scale
CLICK_S = 0.002
CLICK = 0.9


def now():
    return time.clock_gettime(time.CLOCK_MONOTONIC_RAW)


def samples(first, count, t0):
    out = bytearray()
    for i in range(first, first + count):
        t = t0 + i / RATE
        if t - math.floor(t) < CLICK_S:
            v = CLICK if (i // 12) % 2 == 0 else -CLICK  # a 2 kHz square burst
        else:
            v = TONE * math.sin(2 * math.pi * TONE_HZ * i / RATE)
        s = int(v * 32767)
        out += struct.pack("<hh", s, s)
    return bytes(out)


def main():
    fifo = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else math.inf
    fd = os.open(fifo, os.O_WRONLY)
    t0 = now()
    written = 0
    while written / RATE < seconds:
        due = t0 + (written + BLOCK) / RATE
        wait = due - now()
        if wait > 0:
            time.sleep(wait)
        elif wait < -0.2:
            # Far behind (the machine was busy): start again from now, so the
            # clicks stay on the clock.
            written = int((now() - t0) * RATE)
            continue
        try:
            os.write(fd, samples(written, BLOCK, t0))
        except BrokenPipeError:
            return
        written += BLOCK


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
