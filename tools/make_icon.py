#!/usr/bin/env python3
"""Draws Glasshound's icon (a dark rounded tile with a glass lens) at the sizes
Windows asks for and writes them as one .ico with PNG images."""
import math
import struct
import sys
import zlib

SIZES = [16, 20, 24, 32, 40, 48, 64, 96, 128, 256]


def pixel(x, y, n):
    # Coordinates in 0..1, sampled at the pixel centre.
    u, v = (x + 0.5) / n, (y + 0.5) / n
    r = 0.18
    dx = max(abs(u - 0.5) - (0.5 - r), 0)
    dy = max(abs(v - 0.5) - (0.5 - r), 0)
    if math.hypot(dx, dy) > r:
        return (0, 0, 0, 0)
    # Tile: deep blue gradient.
    base = (int(18 + 20 * v), int(28 + 30 * v), int(54 + 50 * v), 255)
    d = math.hypot(u - 0.5, v - 0.5)
    if d < 0.30:
        t = d / 0.30
        lens = (int(40 + 60 * (1 - t)), int(170 + 60 * (1 - t)), int(220 + 35 * (1 - t)), 255)
        # Highlight on the upper left of the lens.
        if math.hypot(u - 0.41, v - 0.40) < 0.07:
            return (240, 250, 255, 255)
        return lens
    if d < 0.36:
        return (230, 236, 245, 255)
    return base


def png(n):
    rows = b"".join(
        b"\x00" + b"".join(struct.pack("BBBB", *pixel(x, y, n)) for x in range(n)) for y in range(n)
    )

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main(path):
    images = [png(n) for n in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "app/glasshound.ico")
