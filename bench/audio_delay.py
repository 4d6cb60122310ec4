#!/usr/bin/env python3
"""Clicks written into a pipe source in real time, and their arrival in the
monitors of several sinks, each timed on the same monotonic clock.

Usage: audio_delay.py FIFO CLICKS INTERVAL_MS SINK...
Prints one line per sink: "SINK n=N median=MS p99=MS min=MS max=MS missed=M".
Recorders read parec's output in small pieces and time each piece when it
arrives; a click's arrival is the time of its piece less the frames that
follow the click's first loud sample in it.
"""
import os
import struct
import subprocess
import sys
import threading
import time

RATE = 48000
CHUNK = 240            # 5 ms written at a time
CLICK_FRAMES = 48      # 1 ms at the start of a chunk
CLICK_LEVEL = 20000
THRESHOLD = 4000


def writer(fifo, clicks, interval_ms, written, lead_s):
    silence = b"\0" * (CHUNK * 4)
    click = struct.pack("<hh", CLICK_LEVEL, CLICK_LEVEL) * CLICK_FRAMES + b"\0" * ((CHUNK - CLICK_FRAMES) * 4)
    per_click = max(1, int(RATE * interval_ms / 1000 / CHUNK))
    fd = os.open(fifo, os.O_WRONLY)
    start = time.monotonic()
    n = 0
    # Silence while the recorders connect (the input never stops delivering),
    # then two quiet intervals before the clicks and two after.
    lead = int(lead_s * RATE / CHUNK)
    total = lead + (clicks + 4) * per_click
    while n < total:
        index = n - lead - 2 * per_click
        is_click = index >= 0 and index % per_click == 0 and index // per_click < clicks
        ahead = start + n * CHUNK / RATE - time.monotonic()
        if ahead > 0:
            time.sleep(ahead)
        if is_click:
            written.append(time.monotonic())
        os.write(fd, click if is_click else silence)
        n += 1
    os.close(fd)


def recorder(sink, arrivals, stop):
    p = subprocess.Popen(["parec", "-d", sink + ".monitor", "--format=s16le", "--rate=48000",
                          "--channels=2", "--raw", "--latency-msec=1"], stdout=subprocess.PIPE)
    fd = p.stdout.fileno()
    pending = b""
    last = -1.0
    while not stop.is_set():
        data = os.read(fd, 4096)
        now = time.monotonic()
        if not data:
            break
        data = pending + data
        frames = len(data) // 4
        pending = data[frames * 4:]
        samples = struct.unpack("<%dh" % (frames * 2), data[:frames * 4])
        for i in range(frames):
            if abs(samples[2 * i]) > THRESHOLD:
                t = now - (frames - i) / RATE
                if t - last > 0.05:
                    arrivals.append(t)
                last = t
    p.terminate()


def percentile(sorted_values, q):
    if not sorted_values:
        return float("nan")
    rank = max(1, int(round(q * len(sorted_values) + 0.5)))
    return sorted_values[min(rank, len(sorted_values)) - 1]


def median_line(label, delays):
    delays = sorted(delays)
    return "%s n=%d median=%.1f p99=%.1f" % (label, len(delays), percentile(delays, 0.5), percentile(delays, 0.99))


def main():
    args = sys.argv[1:]
    # --halves: also the clicks of the first and of the second half apart,
    # leaving out two on either side of the middle (for a change made there).
    halves = "--halves" in args
    args = [a for a in args if a != "--halves"]
    fifo, clicks, interval_ms = args[0], int(args[1]), float(args[2])
    sinks = args[3:]
    stop = threading.Event()
    arrivals = {s: [] for s in sinks}
    threads = [threading.Thread(target=recorder, args=(s, arrivals[s], stop), daemon=True) for s in sinks]
    for t in threads:
        t.start()
    written = []
    writer(fifo, clicks, interval_ms, written, 1.0)  # the recorders connect meanwhile
    time.sleep(1.0)
    stop.set()
    for s in sinks:
        delays = []
        first, second = [], []
        missed = 0
        got = sorted(arrivals[s])
        for i, w in enumerate(written):
            later = [a - w for a in got if 0 <= a - w < interval_ms / 1000.0]
            if later:
                delays.append(later[0] * 1000.0)
                if i < len(written) // 2 - 2:
                    first.append(later[0] * 1000.0)
                elif i >= len(written) // 2 + 2:
                    second.append(later[0] * 1000.0)
            else:
                missed += 1
        if halves:
            print(median_line(s + " first-half", first))
            print(median_line(s + " second-half", second))
        delays.sort()
        print("%s n=%d median=%.1f p99=%.1f min=%.1f max=%.1f missed=%d" % (
            s, len(delays), percentile(delays, 0.5), percentile(delays, 0.99),
            delays[0] if delays else float("nan"), delays[-1] if delays else float("nan"), missed))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
