#!/usr/bin/env python3
"""GIFs whose first frame covers only part of the logical screen, with their expected pixels.

make_gif_frames.py OUT: in the folder OUT, gif-frame-inside.gif (a 30 x 20 frame at 20, 10 of a
60 x 40 screen) and gif-frame-outside.gif (the same frame at 45, 30, running off the screen's
corner), each with NAME.rgba: the screen as a viewer shows it, the frame's pixels where it lies on
the screen, transparent elsewhere and where the frame's transparent colour is; and a line
"NAME 60 40 0" for each in OUT/formats.txt.
"""
import struct
import sys

SCREEN = (60, 40)
FRAME = (30, 20)
PALETTE = [(200, 30, 40), (20, 160, 60), (30, 60, 210), (0, 0, 0)]
TRANSPARENT = 3


def index(x, y):
    """Blocks of three colours, and a transparent 3 x 3 corner."""
    return TRANSPARENT if x < 3 and y < 3 else (x * 3 // FRAME[0] + y // 10) % 3


def lzw(indices, minimum=2):
    """Image data that needs no dictionary: a clear code before every two pixels keeps each code
    minimum + 1 bits long."""
    clear, end, width = 1 << minimum, (1 << minimum) + 1, minimum + 1
    out, bits, count = bytearray(), 0, 0

    def code(value):
        nonlocal bits, count
        bits |= value << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    for i in range(0, len(indices), 2):
        code(clear)
        for pixel in indices[i:i + 2]:
            code(pixel)
    code(end)
    if count:
        out.append(bits & 0xFF)
    return bytes([minimum]) + b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255]
                                       for i in range(0, len(out), 255)) + b"\0"


def gif(left, top):
    screen = struct.pack("<HHBBB", SCREEN[0], SCREEN[1], 0x81, 0, 0) + b"".join(bytes(c) for c in PALETTE)
    control = b"\x21\xf9\x04\x01\0\0" + bytes([TRANSPARENT]) + b"\0"
    descriptor = b"\x2c" + struct.pack("<HHHHB", left, top, FRAME[0], FRAME[1], 0)
    pixels = [index(x, y) for y in range(FRAME[1]) for x in range(FRAME[0])]
    return b"GIF89a" + screen + control + descriptor + lzw(pixels) + b"\x3b"


def expected(left, top):
    rgba = bytearray()
    for y in range(SCREEN[1]):
        for x in range(SCREEN[0]):
            fx, fy = x - left, y - top
            inside = 0 <= fx < FRAME[0] and 0 <= fy < FRAME[1] and index(fx, fy) != TRANSPARENT
            rgba += bytes(PALETTE[index(fx, fy)]) + b"\xff" if inside else b"\0\0\0\0"
    return bytes(rgba)


def main():
    out = sys.argv[1]
    for name, left, top in (("gif-frame-inside.gif", 20, 10), ("gif-frame-outside.gif", 45, 30)):
        with open("%s/%s" % (out, name), "wb") as f:
            f.write(gif(left, top))
        with open("%s/%s.rgba" % (out, name), "wb") as f:
            f.write(expected(left, top))
        with open("%s/formats.txt" % out, "a") as f:
            f.write("%s %d %d 0\n" % (name, SCREEN[0], SCREEN[1]))


main()
