#!/usr/bin/env python3
"""Writes the program icon, a Windows .ico file, from the pixel maps below, and the same pictures
as PNG files for the Linux desktop.

Usage: python3 scripts/make_icon.py [OUTPUT.ico] [--rc FRAGMENT.rc] [--png SIZE OUTPUT.png]

Without OUTPUT the icon goes to src/resources/lunoxa.ico in the repository. The file holds, in this
order, the images for old systems: 32x32 monochrome, 32x32 and 16x16 in 16 colours, each a
BITMAPINFOHEADER with the height doubled, a palette, the colour (XOR) bitmap and the 1-bit AND
mask, rows bottom-up and padded to 4 bytes; then the 256x256 image as a PNG file, as Windows Vista
and later read it; and last the 32-bit images with alpha of ALPHA_SIZES, laid out as the others
without a palette (the AND mask still marks the transparent pixels, for systems that draw no alpha).
The PNG comes before them because GdkPixbuf 2.42, which reads the file for the Linux program, decodes
a 32-bit image wrongly when a PNG follows the image it picks.
The output depends only on this script, so two runs give the same bytes.

Each 32-bit image is the largest whole-factor enlargement of a map that fits its size, centred on a
transparent square: every pixel of the map a square of pixels, as in the 16- and 32-pixel images,
never an uneven stretch that would thicken some lines and not others. Where both maps fill the same
area the 32-pixel one, finer, is taken. So 20 and 24 show the 16-pixel map unenlarged (with 2 and 4
pixels of margin) and 40 the 32-pixel map (4 pixels of margin).

With --rc the script also writes a resource-script fragment that declares the same images as RT_ICON
resources from 30001 on and icon group 1 referring to them. The ICON statement cannot do that: both
windres and rc.exe number the images of an .ico from 1 themselves.

With --png it writes one square RGBA PNG of SIZE pixels (one of PNG_SIZES, the sizes a map fills by a
whole factor), drawn as the 32-bit images are.
"""

import argparse
import os
import struct
import sys
import zlib

# The picture: a white window with a black outline and a cyan caption, turned slightly so that its
# right edge is shorter than its left, with a shadow at the lower right.
# '.' around the figure, 'K' black, 'W' white, 'C' cyan (caption), 'G' grey (shadow).
MAP_32 = (
    "................................",
    "................................",
    "..KKKKK.........................",
    "..KCCCCKKKKKKKK.................",
    "..KCCCCCCCCCCCCKKKKKKKK.........",
    "..KCCCCCCCCCCCCCCCCCCCCKKKKK....",
    "..KCCCCCCCCCCCCCCCCCCCCCCCCK....",
    "..KKKKKCCCCCCCCCCCCCCCCCCCCKGG..",
    "..KWWWWKKKKKKKKCCCCCCCCCCCCKGG..",
    "..KWWWWWWWWWWWWKKKKKKKKCCCCKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWKKKKKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWWWWWKGG..",
    "..KWWWWWWWWWWWWWWWWWWWWKKKKKGG..",
    "..KWWWWWWWWWWWWKKKKKKKKGGGGGGG..",
    "..KWWWWKKKKKKKKGGGGGGGGGGGGGGG..",
    "..KKKKKGGGGGGGGGGGGGGGGGG.......",
    "....GGGGGGGGGGGGG...............",
    "....GGGGG.......................",
    "................................",
    "................................",
)

MAP_16 = (
    "................",
    ".KKKK...........",
    ".KCCCKKKKK......",
    ".KCCCCCCCCKKKK..",
    ".KKKKCCCCCCCCKG.",
    ".KWWWKKKKKCCCKG.",
    ".KWWWWWWWWKKKKG.",
    ".KWWWWWWWWWWWKG.",
    ".KWWWWWWWWWWWKG.",
    ".KWWWWWWWWWWWKG.",
    ".KWWWWWWWWWWWKG.",
    ".KWWWWWWWWKKKKG.",
    ".KWWWKKKKKGGGGG.",
    ".KKKKGGGGGG.....",
    "..GGGG..........",
    "................",
)

# The standard 16-colour palette in Windows order, as (red, green, blue).
PALETTE_16 = (
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
)
PALETTE_2 = ((0x00, 0x00, 0x00), (0xFF, 0xFF, 0xFF))

# Map character -> (palette index, AND-mask bit). Where the mask bit is 1 the screen shows through,
# XORed with the colour: index 0 (black) leaves it as it is, and in the monochrome image index 1
# (white) inverts it.
COLOURS_16 = {".": (0, 1), "K": (0, 0), "W": (15, 0), "C": (14, 0), "G": (8, 0)}
COLOURS_2 = {".": (1, 1), "K": (0, 0), "W": (1, 0), "C": (1, 0), "G": (0, 0)}

# The images for old systems in file order: (pixel map, bits per pixel, palette, colour mapping).
IMAGES = (
    (MAP_32, 1, PALETTE_2, COLOURS_2),
    (MAP_32, 4, PALETTE_16, COLOURS_16),
    (MAP_16, 4, PALETTE_16, COLOURS_16),
)

# After them the 256-pixel image, stored as PNG, and the 32-bit images with alpha of the sizes Windows
# asks for from 100 % to 200 % scaling (small icons 16 to 32, large 32 to 64).
ALPHA_SIZES = (16, 20, 24, 32, 40, 48, 64)
PNG_ICON_SIZE = 256

GROUP_ID = 1
FIRST_IMAGE_ID = 30001

# The PNG sizes (the freedesktop hicolor theme's from 16 to 256 that a map fills by a whole factor)
# and the colours of the map's characters in every 32-bit image, as (red, green, blue, alpha).
PNG_SIZES = (16, 32, 48, 64, 128, 256)
COLOURS_RGBA = {".": (0, 0, 0, 0), "K": (0, 0, 0, 255), "W": (255, 255, 255, 255), "C": (0, 255, 255, 255),
                "G": (128, 128, 128, 255)}


def pack_row(values, bpp):
    """Packs one row of pixel values, leftmost in the high bits, padded to a multiple of 4 bytes."""
    bits = 0
    for v in values:
        bits = (bits << bpp) | v
    nbits = len(values) * bpp
    nbytes = (nbits + 31) // 32 * 4
    return (bits << (nbytes * 8 - nbits)).to_bytes(nbytes, "big")


def image_bytes(pixmap, bpp, palette, colours):
    """Returns one icon image: header, palette, XOR bitmap and AND mask, rows bottom-up."""
    size = len(pixmap)
    assert all(len(row) == size for row in pixmap), "pixel map must be square"
    rows = [[colours[ch] for ch in row] for row in reversed(pixmap)]
    xor = b"".join(pack_row([c for c, _ in row], bpp) for row in rows)
    mask = b"".join(pack_row([m for _, m in row], 1) for row in rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    quads = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    assert len(palette) == 1 << bpp
    return header + quads + xor + mask


def enlargement(size):
    """The map a square of size pixels shows, its whole factor and the margin around it: the largest
    enlargement that fits, the 32-pixel map where both give the same."""
    fits = [(len(pixmap) * (size // len(pixmap)), len(pixmap), pixmap) for pixmap in (MAP_16, MAP_32)]
    drawn, _, pixmap = max(fits, key=lambda fit: fit[:2])
    assert drawn > 0, "no map fits %d pixels" % size
    return pixmap, drawn // len(pixmap), (size - drawn) // 2


def rgba_rows(size):
    """The square picture of size pixels, top row first, each row a list of (red, green, blue, alpha)."""
    pixmap, factor, margin = enlargement(size)
    clear = COLOURS_RGBA["."]
    rows = [[clear] * size for _ in range(size)]
    for y in range(len(pixmap) * factor):
        for x in range(len(pixmap) * factor):
            rows[margin + y][margin + x] = COLOURS_RGBA[pixmap[y // factor][x // factor]]
    return rows


def alpha_image_bytes(size):
    """Returns one 32-bit icon image: header, BGRA bitmap and AND mask (1 where alpha is 0), rows
    bottom-up."""
    rows = list(reversed(rgba_rows(size)))
    xor = b"".join(bytes((b, g, r, a)) for row in rows for r, g, b, a in row)
    mask = b"".join(pack_row([1 if a == 0 else 0 for _, _, _, a in row], 1) for row in rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + xor + mask


def all_images():
    """Every image of the icon in file order, as (directory fields, bytes): the fields are width,
    height, colour count and bit count, with 0 for 256 pixels and for more than 256 colours."""
    images = []
    for image in IMAGES:
        pixmap, bpp = image[0], image[1]
        images.append(((len(pixmap), len(pixmap), 1 << bpp, bpp), image_bytes(*image)))
    images.append(((0, 0, 0, 32), png_bytes(PNG_ICON_SIZE)))
    for size in ALPHA_SIZES:
        images.append(((size, size, 0, 32), alpha_image_bytes(size)))
    return images


def ico_bytes():
    """Returns the whole .ico file: ICONDIR, one ICONDIRENTRY per image, then the images."""
    images = all_images()
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (width, height, ncolours, bpp), data in images:
        out += struct.pack("<BBBBHHII", width, height, ncolours, 0, 1, bpp, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def rc_words(data, per_line=12):
    """Formats bytes as resource-script raw data: little-endian 16-bit words, which both windres
    and rc.exe read from plain numbers, and an odd last byte as a one-character string in octal."""
    words = ["0x%04X" % w for (w,) in struct.iter_unpack("<H", data[:len(data) // 2 * 2])]
    if len(data) % 2:
        words.append('"\\%03o"' % data[-1])
    lines = [", ".join(words[i:i + per_line]) for i in range(0, len(words), per_line)]
    return "BEGIN\n    " + ",\n    ".join(lines) + "\nEND\n"


def rc_fragment():
    """Returns resource-script text for the images as RT_ICON (type 3) resources from
    FIRST_IMAGE_ID on and the group as RT_GROUP_ICON (type 14) GROUP_ID, laid out as a
    GRPICONDIR whose entries name the images by id."""
    text = "// Written by scripts/make_icon.py with the images of lunoxa.ico; do not edit.\n"
    images = all_images()
    group = struct.pack("<HHH", 0, 1, len(images))
    for n, ((width, height, ncolours, bpp), data) in enumerate(images):
        group += struct.pack("<BBBBHHIH", width, height, ncolours, 0, 1, bpp, len(data),
                             FIRST_IMAGE_ID + n)
        text += "%d 3\n%s" % (FIRST_IMAGE_ID + n, rc_words(data))
    return text + "%d 14\n%s" % (GROUP_ID, rc_words(group))


def png_bytes(size):
    """Returns the PNG file of the icon at size x size pixels, one of PNG_SIZES, which a map fills
    with no margin: 8-bit RGBA, no filter, zlib level 9."""
    if size not in PNG_SIZES:
        raise ValueError("no PNG icon of %d pixels; the sizes are %s" % (size, PNG_SIZES))
    rows = b"".join(b"\0" + b"".join(bytes(pixel) for pixel in row) for row in rgba_rows(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def main(argv):
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Writes the Lunoxa icon.")
    parser.add_argument("output", nargs="?", default=os.path.join(repo, "src", "resources", "lunoxa.ico"))
    parser.add_argument("--rc", metavar="FRAGMENT", help="also write the images as a .rc fragment")
    parser.add_argument("--png", nargs=2, action="append", default=[], metavar=("SIZE", "OUTPUT"),
                        help="also write the icon as a PNG of SIZE pixels")
    args = parser.parse_args(argv)
    with open(args.output, "wb") as f:
        f.write(ico_bytes())
    if args.rc:
        with open(args.rc, "wb") as f:
            f.write(rc_fragment().encode("ascii"))
    for size, output in args.png:
        data = png_bytes(int(size))
        with open(output, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
