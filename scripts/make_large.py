#!/usr/bin/env python3
"""Large square pictures for the end-to-end tests and the benchmark, written a row at a time.

make_large.py png SIDE OUT: an 8-bit RGB PNG of SIDE x SIDE pixels in three horizontal bands, red,
green and blue from the top, each row compressed as it is made.
make_large.py jpeg SIDE OUT: a baseline JPEG of SIDE x SIDE pixels of one violet (128, 94, 255):
only the first blue-difference block's DC coefficient is not zero, and every later block's is the
same, so with the shortest Huffman codes for "no change" and "end of block" its scan after the
first bytes is zero bytes throughout.
make_large.py progressive WIDTHxHEIGHT OUT: the same violet as a progressive JPEG (SOF2) of that
size whose one scan holds the DC coefficients, all AC ones left zero: 22500 x 33300 takes 4.4 MB.
A JPEG's SIDE may also be given as WIDTHxHEIGHT; a PNG is square.
"""
import struct
import sys
import zlib

BANDS = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(side, out):
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)))
        rows = [b"\0" + bytes(colour) * side for colour in BANDS]
        packer = zlib.compressobj(6)
        pending = []
        for y in range(side):
            pending.append(packer.compress(rows[y * len(BANDS) // side]))
            if sum(len(p) for p in pending) > 1 << 20:
                f.write(chunk(b"IDAT", b"".join(pending)))
                pending = []
        pending.append(packer.flush())
        f.write(chunk(b"IDAT", b"".join(pending)) + chunk(b"IEND", b""))


def segment(marker, body):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body


def jpeg(width, height, out, progressive=False):
    quantisation = segment(0xDB, b"\0" + b"\1" * 64)
    frame = segment(0xC2 if progressive else 0xC0, struct.pack(">BHHB", 8, height, width, 3) + b"".join(
        bytes([component, 0x11, 0]) for component in (1, 2, 3)))
    # The DC table: "0" for category 0 (no change), "10" for category 10; the AC table: "0" for end
    # of block.
    tables = (segment(0xC4, b"\x00" + b"\1\1" + b"\0" * 14 + b"\0\x0a") +
              segment(0xC4, b"\x10" + b"\1" + b"\0" * 15 + b"\0"))
    # A progressive scan of the DC coefficients alone (spectral selection 0 to 0) codes no end of
    # block: one bit a block where a baseline one takes two.
    scan = segment(0xDA, b"\3" + b"".join(bytes([component, 0x00]) for component in (1, 2, 3)) +
                   (b"\0\0\0" if progressive else b"\0\x3f\0"))
    per_block = 1 if progressive else 2
    # The first three blocks: luma unchanged; blue difference +800 (128 + 100 in every pixel);
    # red difference unchanged. Every block after them is "0" "0" (baseline) or "0" (progressive).
    first = ("0" + "10" + format(800, "010b") + "0") if progressive else ("00" + "10" + format(800, "010b") + "0" + "00")
    blocks = ((width + 7) // 8) * ((height + 7) // 8) * 3
    bits = len(first) + (blocks - 3) * per_block
    data_bytes = (bits + 7) // 8
    head = int(first.ljust(24, "0"), 2).to_bytes(3, "big")
    with open(out, "wb") as f:
        f.write(b"\xff\xd8" + quantisation + frame + tables + scan + head)
        rest = data_bytes - len(head) - 1  # zero bytes before the last one
        zeros = b"\0" * (1 << 20)
        for _ in range(rest // len(zeros)):
            f.write(zeros)
        # The last byte is padded with one bits, as the format asks.
        padding = data_bytes * 8 - bits
        f.write(b"\0" * (rest % len(zeros)) + bytes([(1 << padding) - 1]) + b"\xff\xd9")


def main():
    kind, size, out = sys.argv[1], sys.argv[2], sys.argv[3]
    width, height = (int(n) for n in size.split("x")) if "x" in size else (int(size), int(size))
    if min(width, height) < 16:
        sys.exit("make_large.py: SIDE must be at least 16")
    if kind == "png" and width != height:
        sys.exit("make_large.py: a PNG is square: give its SIDE")
    if kind == "png":
        png(width, out)
    else:
        jpeg(width, height, out, kind == "progressive")


main()
