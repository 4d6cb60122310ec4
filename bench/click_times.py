#!/usr/bin/env python3
"""When each click of the test card's sound comes out of a sink, on
CLOCK_MONOTONIC_RAW (the clock of Wine's performance counter).

Usage: click_times.py SINK SECONDS
Prints "click SECONDS" for each click heard, then "done".

parec delivers the sink's monitor in small pieces; each piece is timed when it
arrives. The sample clock is then laid over the arrival times so that no piece
arrives before its samples were played: sample i played at t0 + i / 48000,
with t0 the earliest arrival less the samples up to the end of its piece.
"""
import os
import struct
import subprocess
import sys
import time

RATE = 48000
THRESHOLD = 16000  # the clicks are at 90 % of full scale, the tone at 8 %
GAP = RATE // 2    # clicks are a second apart


def main():
    sink, seconds = sys.argv[1], float(sys.argv[2])
    p = subprocess.Popen(["parec", "-d", sink + ".monitor", "--format=s16le", "--rate=48000", "--channels=2",
                          "--raw", "--latency-msec=1"], stdout=subprocess.PIPE)
    fd = p.stdout.fileno()
    pending = b""
    frames = 0
    t0 = None
    clicks = []  # sample indexes
    last_click = -GAP
    start = time.clock_gettime(time.CLOCK_MONOTONIC_RAW)
    while time.clock_gettime(time.CLOCK_MONOTONIC_RAW) - start < seconds:
        data = os.read(fd, 4096)
        now = time.clock_gettime(time.CLOCK_MONOTONIC_RAW)
        if not data:
            break
        data = pending + data
        n = len(data) // 4
        pending = data[n * 4:]
        samples = struct.unpack("<%dh" % (n * 2), data[:n * 4])
        for k in range(n):
            if abs(samples[2 * k]) > THRESHOLD and frames + k - last_click > GAP:
                last_click = frames + k
                clicks.append(last_click)
        frames += n
        start_of_piece = now - frames / RATE
        t0 = start_of_piece if t0 is None else min(t0, start_of_piece)
    p.kill()
    for c in clicks:
        print("click %.6f" % (t0 + c / RATE))
    print("done")


if __name__ == "__main__":
    main()
