#!/usr/bin/env python3
"""Draws page/logo.png (256x256): a teal rounded square holding a white metal ring, the
ferrule, with a band across it. Standard library only; run again to rebuild the picture."""
import math
import struct
import sys
import zlib

SIZE = 256
SS = 3  # samples per pixel along each axis, for smooth edges


def rounded_square(x, y, r=56):
    """Inside test for the tile with corner radius r."""
    cx = min(max(x, r), SIZE - r)
    cy = min(max(y, r), SIZE - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour(x, y):
    """RGBA of one sample, or None outside the tile."""
    if not rounded_square(x, y):
        return None
    # Background: teal, lighter at the top left.
    k = (x + y) / (2 * SIZE)
    bg = (int(30 - 14 * k), int(164 - 40 * k), int(148 - 34 * k))
    dx, dy = x - SIZE / 2, y - SIZE / 2
    d = math.hypot(dx, dy)
    # The ring: an annulus with a darker inner edge, cut by a band.
    if 58 <= d <= 92:
        shade = 0.80 + 0.20 * (1 - abs(d - 75) / 17)
        light = 0.88 + 0.12 * (-dy / 92)
        v = int(255 * min(1.0, shade * light))
        if abs(dy) <= 9:
            return (int(v * 0.78), int(v * 0.86), int(v * 0.86), 255)
        return (v, v, v, 255)
    if 92 < d <= 96 or 54 <= d < 58:
        return (int(bg[0] * 0.6), int(bg[1] * 0.6), int(bg[2] * 0.6), 255)
    return bg + (255,)


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter byte
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    c = colour(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if c:
                        for i in range(3):
                            acc[i] += c[i] * c[3]
                        acc[3] += c[3]
            n = SS * SS
            a = acc[3] / n
            if acc[3]:
                row += bytes(int(acc[i] / acc[3]) for i in range(3)) + bytes([int(a)])
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main(path):
    ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "page/logo.png")
