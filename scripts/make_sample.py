#!/usr/bin/env python3
"""Draws the sample picture: a round little figure on a pure white background, as a PNG.

Edges are hard (no anti-aliasing), so every background pixel is exactly white and vanishes in
white-key mode, while the figure stays whole. The output is the same bytes on every run.
"""
import struct
import sys
import zlib

WIDTH, HEIGHT = 240, 200
WHITE = (255, 255, 255)
OUTLINE = (70, 40, 20)
BODY = (255, 170, 60)
BELLY = (255, 225, 160)
EYE = (20, 20, 20)
CHEEK = (240, 120, 140)
LEAF = (60, 160, 70)


def inside_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def colour_at(x, y):
    # Painted from front to back: the first shape that holds the point decides its colour.
    for cx in (95, 145):
        if inside_ellipse(x, y, cx, 92, 7, 10):
            return EYE
    for cx in (75, 165):
        if inside_ellipse(x, y, cx, 115, 11, 7):
            return CHEEK
    if inside_ellipse(x, y, 120, 140, 38, 28):
        return BELLY
    if inside_ellipse(x, y, 120, 112, 80, 70):
        return BODY
    if inside_ellipse(x, y, 120, 112, 85, 75):
        return OUTLINE
    if inside_ellipse(x, y, 138, 30, 22, 9) or (118 <= x <= 123 and 30 <= y <= 42):
        return LEAF
    return WHITE


def png(width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "sample.png"
    with open(out, "wb") as f:
        f.write(png(WIDTH, HEIGHT, colour_at))


if __name__ == "__main__":
    main()
