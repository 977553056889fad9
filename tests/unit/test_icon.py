#!/usr/bin/env python3
"""Checks src/resources/lunoxa.ico against scripts/make_icon.py: the committed file is what the script
writes now, its directory lists the images with the right sizes and bit counts (three for old systems,
a 256-pixel PNG, seven 32-bit ones with alpha), and each image decodes back to its pixel map. The
Linux desktop's PNG icons, decoded by ImageMagick, show the same maps enlarged, transparent around
the figure. Exits non-zero on the first failure."""

import os
import re
import runpy
import struct
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(REPO, "scripts", "make_icon.py")
ICON = os.path.join(REPO, "src", "resources", "lunoxa.ico")

# The PNG sizes the Linux package installs and the colours (red, green, blue, alpha) of the map there.
PNG_SIZES = [16, 32, 48, 64, 128, 256]
RGBA = {".": (0, 0, 0, 0), "K": (0, 0, 0, 255), "W": (255, 255, 255, 255), "C": (0, 255, 255, 255),
        "G": (128, 128, 128, 255)}

# (width, height, colour count, bits per pixel) in file order; 0 is 256 pixels or more than 256 colours.
EXPECTED = [(32, 32, 2, 1), (32, 32, 16, 4), (16, 16, 16, 4), (0, 0, 0, 32), (16, 16, 0, 32), (20, 20, 0, 32),
            (24, 24, 0, 32), (32, 32, 0, 32), (40, 40, 0, 32), (48, 48, 0, 32), (64, 64, 0, 32)]

# The 32-bit images: size -> (map size, whole factor, margin). The largest enlargement that fits,
# centred, the 32-pixel map where both fill the same: never an uneven stretch.
ALPHA = {16: (16, 1, 0), 20: (16, 1, 2), 24: (16, 1, 4), 32: (32, 1, 0), 40: (32, 1, 4), 48: (16, 3, 0),
         64: (32, 2, 0)}
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# Map character -> (palette index, AND bit) and the palette colours (blue, green, red, 0) those
# indices must have: around the figure the colour images are transparent and the mono one inverts.
MONO = {".": (1, 1), "K": (0, 0), "W": (1, 0), "C": (1, 0), "G": (0, 0)}
COLOUR = {".": (0, 1), "K": (0, 0), "W": (15, 0), "C": (14, 0), "G": (8, 0)}
MONO_QUADS = {0: (0, 0, 0, 0), 1: (255, 255, 255, 0)}
COLOUR_QUADS = {0: (0, 0, 0, 0), 8: (128, 128, 128, 0), 14: (255, 255, 0, 0), 15: (255, 255, 255, 0)}


def pixel(bits, bpp, stride, x, y_from_bottom):
    """Reads one pixel value from a bottom-up bitmap whose rows are stride bytes long."""
    bit = x * bpp
    byte = bits[y_from_bottom * stride + bit // 8]
    return (byte >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1)


def check_image(data, size, bpp, pixmap):
    colours, quads = (MONO, MONO_QUADS) if bpp == 1 else (COLOUR, COLOUR_QUADS)
    hsize, width, height, planes, bitcount = struct.unpack_from("<IiiHH", data)
    assert (hsize, width, height, planes, bitcount) == (40, size, size * 2, 1, bpp), \
        "bad BITMAPINFOHEADER %r" % ((hsize, width, height, planes, bitcount),)
    xor_stride = (size * bpp + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    xor_at = 40 + 4 * (1 << bpp)
    for index, quad in quads.items():
        assert struct.unpack_from("<BBBB", data, 40 + 4 * index) == quad, "palette entry %d" % index
    and_at = xor_at + xor_stride * size
    assert len(data) == and_at + and_stride * size, "image is %d bytes" % len(data)
    for y, row in enumerate(pixmap):
        for x, ch in enumerate(row):
            got = (pixel(data[xor_at:], bpp, xor_stride, x, size - 1 - y),
                   pixel(data[and_at:], 1, and_stride, x, size - 1 - y))
            assert got == colours[ch], "%dx%d %d-bit pixel (%d,%d) '%s' is %r" % (
                size, size, bpp, x, y, ch, got)


def check_alpha_image(data, size, maps):
    """A 32-bit image: no palette, BGRA rows bottom-up with the map's colours and alpha, and an AND
    mask that is set exactly where alpha is 0."""
    hsize, width, height, planes, bitcount = struct.unpack_from("<IiiHH", data)
    assert (hsize, width, height, planes, bitcount) == (40, size, size * 2, 1, 32), \
        "bad BITMAPINFOHEADER %r" % ((hsize, width, height, planes, bitcount),)
    and_stride = (size + 31) // 32 * 4
    and_at = 40 + 4 * size * size
    assert len(data) == and_at + and_stride * size, "%d-pixel image is %d bytes" % (size, len(data))
    map_size, factor, margin = ALPHA[size]
    pixmap = maps[map_size]
    for y in range(size):
        for x in range(size):
            inside = margin <= x < margin + map_size * factor and margin <= y < margin + map_size * factor
            ch = pixmap[(y - margin) // factor][(x - margin) // factor] if inside else "."
            b, g, r, a = struct.unpack_from("<BBBB", data, 40 + 4 * ((size - 1 - y) * size + x))
            want = RGBA[ch]
            assert (r, g, b, a) == want, "%d-pixel 32-bit (%d,%d) '%s' is %r" % (size, x, y, ch, (r, g, b, a))
            assert pixel(data[and_at:], 1, and_stride, x, size - 1 - y) == (1 if want[3] == 0 else 0), \
                "%d-pixel mask at (%d,%d)" % (size, x, y)


def check_pngs(tmp, maps):
    """Each PNG the script writes, as ImageMagick reads it: its size, and every pixel the colour of the map
    character it enlarges (transparent pixels compared by alpha only)."""
    outputs = []
    for size in PNG_SIZES:
        outputs += ["--png", str(size), os.path.join(tmp, "%d.png" % size)]
    subprocess.run([sys.executable, SCRIPT, os.path.join(tmp, "again.ico")] + outputs, check=True)
    pngs = {}
    for size in PNG_SIZES:
        path = os.path.join(tmp, "%d.png" % size)
        with open(path, "rb") as f:
            pngs[size] = f.read()
        shown = subprocess.run(["/usr/bin/convert", path, "-format", "%w %h %[channels]", "info:"],
                               check=True, capture_output=True, text=True).stdout.split()
        assert shown[:2] == [str(size), str(size)] and shown[2].startswith("srgba"), "%s is %r" % (path, shown)
        rgba = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "rgba:-"], check=True,
                              capture_output=True).stdout
        pixmap = maps[16] if size in (16, 48) else maps[32]
        factor = size // len(pixmap)
        for y in range(size):
            for x in range(size):
                ch = pixmap[y // factor][x // factor]
                got = tuple(rgba[(y * size + x) * 4:(y * size + x) * 4 + 4])
                want = RGBA[ch]
                assert got == want or (want[3] == 0 and got[3] == 0), "%d-pixel PNG (%d,%d) '%s' is %r" % (
                    size, x, y, ch, got)
    try:
        subprocess.run([sys.executable, SCRIPT, os.path.join(tmp, "again.ico"), "--png", "20",
                        os.path.join(tmp, "20.png")], check=True, capture_output=True)
    except subprocess.CalledProcessError:
        pass
    else:
        raise AssertionError("the script wrote a 20-pixel PNG, which no map fills by a whole factor")
    return pngs


def main():
    pixmaps = [image[0] for image in runpy.run_path(SCRIPT)["IMAGES"]]
    count = len(EXPECTED)
    with tempfile.TemporaryDirectory() as tmp:
        ico_path = os.path.join(tmp, "lunoxa.ico")
        rc_path = os.path.join(tmp, "icon.rc.inc")
        subprocess.run([sys.executable, SCRIPT, ico_path, "--rc", rc_path], check=True)
        with open(ico_path, "rb") as f:
            fresh = f.read()
        with open(rc_path, "r", encoding="ascii") as f:
            fragment = f.read()
        maps = {16: pixmaps[2], 32: pixmaps[1]}
        pngs = check_pngs(tmp, maps)
    with open(ICON, "rb") as f:
        committed = f.read()
    assert fresh == committed, "src/resources/lunoxa.ico differs from what scripts/make_icon.py writes"

    reserved, kind, count = struct.unpack_from("<HHH", committed)
    assert (reserved, kind, count) == (0, 1, len(EXPECTED)), "bad ICONDIR %r" % ((reserved, kind, count),)
    end = 6 + 16 * count
    images = []
    for n, expected in enumerate(EXPECTED):
        w, h, ncolours, res, planes, bpp, size, offset = struct.unpack_from(
            "<BBBBHHII", committed, 6 + 16 * n)
        assert (w, h, ncolours, bpp) == expected, "entry %d is %r" % (n, (w, h, ncolours, bpp))
        assert (res, planes, offset) == (0, 1, end), "entry %d: reserved %d, planes %d, offset %d" % (
            n, res, planes, offset)
        data = committed[offset:offset + size]
        if w == 0:
            # Stored as PNG, as Windows Vista and later read a 256-pixel image: the 256-pixel PNG that
            # check_pngs decoded, the 32-pixel map enlarged eight times.
            assert data.startswith(PNG_SIGNATURE) and data == pngs[256], "the 256-pixel image is not the PNG"
        elif bpp == 32:
            check_alpha_image(data, w, maps)
        else:
            check_image(data, w, bpp, pixmaps[n])
        images.append(data)
        end += size
    assert end == len(committed), "file has %d bytes after the last image" % (len(committed) - end)

    # The .rc fragment: RT_ICON from 30001 on hold the same images, and group 1 names them.
    blocks = re.findall(r"^(\d+) (\d+)\nBEGIN\n(.*?)\nEND$", fragment, re.M | re.S)
    decoded = {}
    for name, kind, body in blocks:
        # Words, and an odd last byte as a one-character string in octal.
        items = re.findall(r'0x([0-9A-F]{4})|"\\([0-7]{3})"', body)
        decoded[(int(name), int(kind))] = b"".join(
            struct.pack("<H", int(word, 16)) if word else bytes([int(octal, 8)]) for word, octal in items)
    assert sorted(decoded) == [(1, 14)] + [(30001 + n, 3) for n in range(count)], sorted(decoded)
    for n, data in enumerate(images):
        assert decoded[(30001 + n, 3)] == data, "RT_ICON %d differs from image %d" % (30001 + n, n + 1)
    group = decoded[(1, 14)]
    assert struct.unpack_from("<HHH", group) == (0, 1, count) and len(group) == 6 + 14 * count
    for n, (w, h, ncolours, bpp) in enumerate(EXPECTED):
        entry = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * n)
        assert entry == (w, h, ncolours, 0, 1, bpp, len(images[n]), 30001 + n), "group entry %r" % (entry,)

    print("lunoxa.ico: OK")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as e:
        print("FAIL:", e, file=sys.stderr)
        sys.exit(1)
