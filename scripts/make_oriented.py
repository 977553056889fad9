#!/usr/bin/env python3
"""Photos whose EXIF orientation says how to turn them upright, for the end-to-end tests.

make_oriented.py OUT: in the folder OUT, quadrants-N.jpg for N in 3, 6, 8 (a JPEG with an EXIF block
spliced in after its start, the orientation a SHORT as the standard has it), quadrants-6-long.jpg
and quadrants-6-slong.jpg (the orientation a LONG and an SLONG, as some cameras and editors write
it), and quadrants-6.tif (an uncompressed TIFF with the orientation tag).
As stored, each is 60 x 30 pixels of four flat quadrants: red, green over blue, yellow.
"""
import struct
import subprocess
import sys

WIDTH, HEIGHT = 60, 30
COLOURS = {(0, 0): (255, 0, 0), (1, 0): (0, 255, 0), (0, 1): (0, 0, 255), (1, 1): (255, 255, 0)}
PIXELS = bytes(c for y in range(HEIGHT) for x in range(WIDTH) for c in COLOURS[(x * 2 // WIDTH, y * 2 // HEIGHT)])


def entry(order, tag, kind, count, value):
    """A directory entry; value is the 4-byte field, already packed."""
    return struct.pack(order + "HHI", tag, kind, count) + value


def short(order, value):
    return struct.pack(order + "HH", value, 0)


def long_(order, value):
    return struct.pack(order + "I", value)


# The orientation tag's value by its type: SHORT (3), LONG (4) or SLONG (9).
TYPES = {3: ("", short), 4: ("-long", long_), 9: ("-slong", long_)}


def jpeg(out, orientation, kind=3):
    base = subprocess.run(["/usr/bin/convert", "-size", "%dx%d" % (WIDTH, HEIGHT), "-depth", "8", "rgb:-",
                           "-quality", "100", "-sampling-factor", "1x1", "jpeg:-"],
                          input=PIXELS, stdout=subprocess.PIPE, check=True).stdout
    suffix, value = TYPES[kind]
    tiff = b"MM\0*" + struct.pack(">IH", 8, 1) + entry(">", 274, kind, 1, value(">", orientation)) + long_(">", 0)
    app1 = b"Exif\0\0" + tiff
    block = b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1
    with open("%s/quadrants-%d%s.jpg" % (out, orientation, suffix), "wb") as f:
        f.write(base[:2] + block + base[2:])


def tiff(out, orientation):
    order = "<"
    tags = 11
    bits_at = 8 + 2 + tags * 12 + 4
    data_at = bits_at + 6
    directory = struct.pack(order + "H", tags) + b"".join([
        entry(order, 256, 4, 1, long_(order, WIDTH)),
        entry(order, 257, 4, 1, long_(order, HEIGHT)),
        entry(order, 258, 3, 3, long_(order, bits_at)),
        entry(order, 259, 3, 1, short(order, 1)),
        entry(order, 262, 3, 1, short(order, 2)),
        entry(order, 273, 4, 1, long_(order, data_at)),
        entry(order, 274, 3, 1, short(order, orientation)),
        entry(order, 277, 3, 1, short(order, 3)),
        entry(order, 278, 4, 1, long_(order, HEIGHT)),
        entry(order, 279, 4, 1, long_(order, len(PIXELS))),
        entry(order, 284, 3, 1, short(order, 1)),
    ]) + long_(order, 0)
    with open("%s/quadrants-%d.tif" % (out, orientation), "wb") as f:
        f.write(b"II*\0" + long_(order, 8) + directory + struct.pack(order + "HHH", 8, 8, 8) + PIXELS)


def main():
    out = sys.argv[1]
    for orientation in (3, 6, 8):
        jpeg(out, orientation)
    jpeg(out, 6, 4)
    jpeg(out, 6, 9)
    tiff(out, 6)


main()
