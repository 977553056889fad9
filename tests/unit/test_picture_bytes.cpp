// A picture file's first bytes: the kind they begin like, the size its header gives, a GIF's first
// frame on its screen, a BMP's alpha mask, an icon's largest image, and a photo's EXIF orientation
// with the transform that turns it upright.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

#include "platform/picture_bytes.h"

using namespace picture_bytes;

namespace {

// Small builders assemble picture headers byte by byte, and the tests hand them to the parsers
// together with an explicit length. Most cases come in pairs: a well-formed header whose fields
// must be read exactly, and one cut short or altered that must be refused or give a neutral
// answer. Multi-byte numbers go through the Be and Le helpers, so each format's byte order shows
// in its builder. This cast only borrows the string's memory, so the string must outlive the use
// of the pointer.
const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string Emf() {
    // 44 bytes are just enough to hold the signature at offset 40; the leading 1 is the
    // little-endian type of the first record.
    std::string head(44, '\0');
    head[0] = 1;
    head.replace(40, 4, " EMF");
    return head;
}

struct Head {
    const char* name;
    // A std::string carries its own length, so zero bytes inside a header count. Literals with
    // embedded zeros need the explicit length, or construction would stop at the first zero.
    std::string bytes;
    Kind kind;
};

TEST(PictureBytes, SniffTellsEachKindByItsFirstBytes) {
    const Head heads[] = {
        {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), Kind::Png},
        {"jpeg", "\xff\xd8\xff\xe0", Kind::Jpeg},
        {"gif87", "GIF87a", Kind::Gif},
        {"gif89", "GIF89a", Kind::Gif},
        {"bmp", "BM\x36\x10", Kind::Bmp},
        {"tiff little", std::string("II*\0\x08\0\0\0", 8), Kind::Tiff},
        {"tiff big", std::string("MM\0*\0\0\0\x08", 8), Kind::Tiff},
        {"icon", std::string("\0\0\1\0\1\0", 6), Kind::Icon},
        {"placeable wmf", "\xd7\xcd\xc6\x9a", Kind::Wmf},
        {"plain wmf on disk", std::string("\2\0\x09\0\0\3", 6), Kind::Wmf},
        {"plain wmf in memory", std::string("\1\0\x09\0\0\1", 6), Kind::Wmf},
        {"emf", Emf(), Kind::Emf},
        {"zeros", std::string(4096, '\0'), Kind::None},
        {"text", "hello, this is no picture", Kind::None},
        {"empty", "", Kind::None},
        {"png cut short", "\x89PNG\r\n", Kind::None},
        {"emf without signature", std::string("\1\0\0\0", 4) + std::string(40, 'x'), Kind::None},
        {"wmf of a wrong version", std::string("\1\0\x09\0\0\2", 6), Kind::None},
        {"cursor", std::string("\0\0\2\0\1\0", 6), Kind::None},
        {"riff", "RIFF\0\0\0\0WEBP", Kind::None},
    };
    // The near misses differ from a valid head in one detail: the cursor has type 2 where an icon
    // has 1, and the refused WMF has version 0x0200 where 0x0100 and 0x0300 pass.
    for (const Head& head : heads) EXPECT_EQ(Sniff(Bytes(head.bytes), head.bytes.size()), head.kind) << head.name;
}

TEST(PictureBytes, WicAndOleEachTakeTheirOwnKinds) {
    EXPECT_TRUE(ForWic(Kind::Png) && ForWic(Kind::Tiff) && ForWic(Kind::Jpeg) && ForWic(Kind::Icon));
    // The two sets overlap: JPEG and icon belong to both, while metafiles are for OLE alone and
    // PNG and TIFF for WIC alone.
    EXPECT_FALSE(ForWic(Kind::Wmf) || ForWic(Kind::Emf) || ForWic(Kind::None));
    EXPECT_TRUE(ForOle(Kind::Bmp) && ForOle(Kind::Jpeg) && ForOle(Kind::Gif) && ForOle(Kind::Icon) &&
                ForOle(Kind::Wmf) && ForOle(Kind::Emf));
    EXPECT_FALSE(ForOle(Kind::Png) || ForOle(Kind::Tiff) || ForOle(Kind::None));
}

// The braces build the string from a list of characters, so a zero byte is kept like any other.
// Be16(8) is the bytes 0 and 8.
std::string Be16(unsigned v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; }
std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string Be32(unsigned long v) { return Be16(v >> 16) + Be16(v & 0xffff); }
// The low half goes first and each half is itself little-endian, so 0x01020304 becomes 04 03 02
// 01.
std::string Le32(unsigned long v) { return Le16(v & 0xffff) + Le16(v >> 16); }

// A TIFF block with one directory at 8: an unrelated tag, then the orientation tag of that type,
// its value a 32-bit one for a LONG (4) or an SLONG (9), else a 16-bit one.
std::string Tiff(bool big, unsigned long orientation, unsigned type = 3, unsigned long count = 1) {
    // Picking the writers once keeps every later field in the byte order that the II or MM mark
    // announces.
    auto w16 = big ? Be16 : Le16;
    auto w32 = big ? Be32 : Le32;
    std::string tiff = big ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    // The directory offset of 8 points right behind this header. The count of 2 must match the two
    // 12-byte entries appended below.
    tiff += w32(8) + w16(2);
    tiff += w16(256) + w16(3) + w32(1) + w16(640) + w16(0);  // width
    // A 16-bit value fills the first two bytes of the four-byte value field in either byte order,
    // with padding after it. Written as a 32-bit number in a big-endian file, it would land in the
    // last two bytes instead.
    const std::string value =
        type == 4 || type == 9 ? w32(orientation) : w16(static_cast<unsigned>(orientation)) + w16(0);
    tiff += w16(274) + w16(type) + w32(count) + value;
    // A next-directory offset of zero ends the chain.
    return tiff + w32(0);
}

// A JPEG's first bytes: SOI, an APP0, then an APP1 EXIF block holding tiff.
std::string Jpeg(const std::string& tiff) {
    std::string app0 = std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14);
    std::string exif = std::string("Exif\0\0", 6) + tiff;
    // A segment's length counts its own two bytes but not the marker, hence the 2 added to each
    // size. The APP0 in front makes the parser step over a segment before it meets the EXIF block.
    return std::string("\xff\xd8") + "\xff\xe0" + Be16(2 + app0.size()) + app0 + "\xff\xe1" + Be16(2 + exif.size()) +
           exif + "\xff\xdb" + Be16(4) + "xx" + "\xff\xda" + Be16(2);
}

TEST(PictureBytes, OrientationFromTiffDirectoriesInBothByteOrders) {
    for (bool big : {false, true})
        for (unsigned orientation = 1; orientation <= 8; ++orientation) {
            std::string tiff = Tiff(big, orientation);
            // Starting from the opposite value proves that TiffHeader sets the byte order and does
            // not merely leave it alone.
            bool bigEndian = !big;
            unsigned long directory = 0;
            ASSERT_TRUE(TiffHeader(Bytes(tiff), tiff.size(), bigEndian, directory));
            EXPECT_EQ(bigEndian, big);
            EXPECT_EQ(directory, 8u);
            // The directory is passed as its own start and remaining length, here without the 8
            // header bytes. The next check reaches the same entry through the JPEG segments.
            EXPECT_EQ(DirectoryOrientation(Bytes(tiff) + 8, tiff.size() - 8, big), static_cast<int>(orientation));
            EXPECT_EQ(JpegOrientation(Bytes(Jpeg(tiff)), Jpeg(tiff).size()), static_cast<int>(orientation));
        }
}

TEST(PictureBytes, OrientationAsA32BitValueIsTakenToo) {
    for (bool big : {false, true})
        for (unsigned type : {4u, 9u})
            for (unsigned orientation = 1; orientation <= 8; ++orientation) {
                std::string jpeg = Jpeg(Tiff(big, orientation, type));
                EXPECT_EQ(JpegOrientation(Bytes(jpeg), jpeg.size()), static_cast<int>(orientation))
                    << "type " << type << (big ? " big-endian" : " little-endian");
            }
    // 0x10006 has 6 in its low 16 bits, so a reader that kept only those would wrongly accept it.
    // 0xFFFFFFFA is -6 as a signed value.
    for (unsigned long invalid : {0UL, 9UL, 0x10006UL, 0xFFFFFFFAUL}) {
        std::string jpeg = Jpeg(Tiff(false, invalid, 9));
        EXPECT_EQ(JpegOrientation(Bytes(jpeg), jpeg.size()), 1) << invalid;
    }
}

TEST(PictureBytes, NoOrCorruptOrientationCountsAsUpright) {
    // Every failure ends in orientation 1, so a caller needs no separate error path. The block cut
    // at 40 bytes keeps the TIFF header, which starts at byte 30, and the entry count, but no
    // entries.
    const std::string cases[] = {
        Jpeg(Tiff(false, 0)),           // out of range
        Jpeg(Tiff(false, 9)),           // out of range
        Jpeg(Tiff(false, 6, 1)),        // a BYTE
        Jpeg(Tiff(false, 6, 5)),        // a RATIONAL
        Jpeg(Tiff(false, 6, 3, 2)),     // more than one value
        Jpeg(Tiff(false, 6)).substr(0, 40),  // cut inside the EXIF block
        std::string("\xff\xd8\xff\xe1\0\1", 6),  // a length shorter than itself
        std::string("\xff\xd8\xff\xda\0\2", 6),  // the scan before any EXIF block
        "no jpeg at all",
        "",
    };
    for (const std::string& head : cases) EXPECT_EQ(JpegOrientation(Bytes(head), head.size()), 1);
    std::string tiff = Tiff(true, 6);
    // The count and the first entry need 2 + 12 = 14 bytes, so 13 cuts even the unrelated first
    // entry.
    EXPECT_EQ(DirectoryOrientation(Bytes(tiff) + 8, 13, true), 1);  // the entry cut off
    bool big = false;
    unsigned long directory = 0;
    EXPECT_FALSE(TiffHeader(Bytes(std::string("II*\0\4\0\0\0", 8)), 8, big, directory));  // inside the header
}

// Each orientation's transform, on a 3 x 2 picture: the upright picture as its rows of letters.
TEST(PictureBytes, UprightTurnsOrMirrorsEveryPixelIntoPlace) {
    // As stored: "abc" over "def". Orientation 6 is a photo taken turned a quarter anticlockwise.
    const char* const upright[9] = {nullptr, "abc/def", "cba/fed", "fed/cba", "def/abc",
                                    "ad/be/cf", "da/eb/fc", "fc/eb/da", "cf/be/ad"};
    const char stored[2][4] = {"abc", "def"};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // Orientations 5 to 8 exchange the sides, so the 3 x 2 picture becomes 2 wide and 3 high.
        bool swaps = SwapsSides(orientation);
        long width = swaps ? 2 : 3, height = swaps ? 3 : 2;
        // Each row takes its letters plus one slash, except the last: 4 * 2 - 1 = 7 characters for
        // "abc/def", 3 * 3 - 1 = 8 for "ad/be/cf". Filling with slashes puts the separators in
        // place beforehand.
        std::string picture(static_cast<size_t>((width + 1) * height - 1), '/');
        for (long y = 0; y < 2; ++y)
            for (long x = 0; x < 3; ++x) {
                long toX = -1, toY = -1;
                Upright(orientation, 3, 2, x, y, toX, toY);
                // This must stop the test before the write below, which would otherwise index
                // outside the string.
                ASSERT_TRUE(toX >= 0 && toX < width && toY >= 0 && toY < height) << orientation;
                // For orientation 6 the stored "a" at (0,0) goes to column 1 of row 0, index 1,
                // which gives "da/eb/fc".
                picture[static_cast<size_t>(toY * (width + 1) + toX)] = stored[y][x];
            }
        // Comparing the whole string also catches two pixels sent to one place, because another
        // place would then still hold a slash.
        EXPECT_EQ(picture, upright[orientation]) << "orientation " << orientation;
    }
}

// The size a header gives, before any pixel is decoded.
struct Sized {
    const char* name;
    Kind kind;
    std::string head;
    // When false, HeaderSize must refuse the head, and width and height are not compared.
    bool known;
    unsigned long width, height;
};

std::string PngHead(unsigned long width, unsigned long height) {
    // The chunk length of 13 covers two 4-byte sizes and five more bytes. The width starts at byte
    // 16 and the height at 20, so a head cut to 20 bytes has a width but no height.
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + Be32(width) + Be32(height) + std::string("\x08\x06\0\0\0", 5);
}

// A BMP's file header and info header of header bytes, compression, bits a pixel and, from 56 bytes
// on, masks (the alpha one last).
std::string BmpHead(unsigned long header, long width, long height, unsigned bits, unsigned long compression,
                    unsigned long alphaMask = 0) {
    // The pixel offset is the 14-byte file header plus the info header, which the layout test
    // expects back as pixelsAt.
    std::string bmp = "BM" + Le32(0) + Le32(0) + Le32(14 + header) + Le32(header);
    // The 12-byte core header stores its sizes in 16 bits and has no compression or mask fields,
    // so it ends here.
    if (header == 12) return bmp + Le16(static_cast<unsigned>(width)) + Le16(static_cast<unsigned>(height)) + Le16(1) + Le16(bits);
    // A negative height, which marks rows stored top-down, passes through the cast as its two's
    // complement. The 20 zero bytes complete the 40-byte info header.
    bmp += Le32(static_cast<unsigned long>(width)) + Le32(static_cast<unsigned long>(height)) + Le16(1) + Le16(bits) +
           Le32(compression) + std::string(20, '\0');
    // The four masks are written for every header size past the core one. With 40 bytes they
    // follow the header; from 56 bytes on they are part of it, at the same file offset.
    bmp += Le32(0x00FF0000) + Le32(0x0000FF00) + Le32(0x000000FF) + Le32(alphaMask);
    return bmp + std::string(header > 56 ? header - 56 : 0, '\0');
}

// A GIF of a screen with a global table of 2^(bits+1) colours, the given blocks, then a frame.
std::string GifHead(unsigned screenWidth, unsigned screenHeight, int bits, const std::string& blocks, unsigned left,
                    unsigned top, unsigned width, unsigned height) {
    std::string gif = "GIF89a" + Le16(screenWidth) + Le16(screenHeight);
    // Negative bits mean no global table, so the flag 0x80 stays clear. Otherwise the low bits
    // give the table's size.
    gif += bits >= 0 ? static_cast<char>(0x80 | bits) : '\0';
    gif += std::string("\0\0", 2);
    // Three bytes a colour: bits of 2 means 8 colours, and 3 << 3 is 24 bytes. A parser must skip
    // exactly that many to find the next block.
    if (bits >= 0) gif += std::string(3u << (bits + 1), '\x7f');
    return gif + blocks + "\x2c" + Le16(left) + Le16(top) + Le16(width) + Le16(height) + std::string("\0\x02", 2);
}

TEST(PictureBytes, HeaderSizeReadsPngAndGifHeaders) {
    // A GIF reports its screen, 60 x 40, and not its 30 x 20 frame. An empty screen counts as
    // unknown even though the frame has a size.
    const Sized cases[] = {
        {"png", Kind::Png, PngHead(22500, 33300), true, 22500, 33300},
        {"png cut short", Kind::Png, PngHead(22500, 33300).substr(0, 20), false, 0, 0},
        {"gif screen", Kind::Gif, GifHead(60, 40, 1, "", 20, 10, 30, 20), true, 60, 40},
        {"gif with an empty screen", Kind::Gif, GifHead(0, 0, -1, "", 5, 5, 30, 20), false, 0, 0},
        {"jpeg is walked instead", Kind::Jpeg, "\xff\xd8\xff\xc0", false, 0, 0},
        {"bmp has its layout instead", Kind::Bmp, BmpHead(40, 160, 96, 24, 0), false, 0, 0},
    };
    for (const Sized& c : cases) {
        unsigned long width = 0, height = 0;
        EXPECT_EQ(HeaderSize(c.kind, Bytes(c.head), c.head.size(), width, height), c.known) << c.name;
        if (!c.known) continue;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

// A JPEG's segments up to its frame header: an EXIF block, fill bytes, then a frame header.
std::string JpegWithFrame(std::size_t exifBytes, unsigned char frameMarker) {
    // The length field has 16 bits, so exifBytes can be at most 65533. The tests use 60000 to push
    // the frame header far beyond a first small read.
    std::string jpeg = std::string("\xff\xd8\xff\xe1", 4) + Be16(static_cast<unsigned>(exifBytes + 2)) +
                       std::string(exifBytes, 'e');
    // The extra 0xFF bytes are fill, which JPEG allows before a marker; the walk must pass them
    // without taking one for a marker code.
    jpeg += std::string("\xff\xff\xff\xdb", 4) + Be16(67) + std::string(65, 'q');
    // The height comes before the width in a frame header. Its length of 17 is 2 for itself, 1 for
    // the precision, 4 for the sizes and 10 more bytes.
    jpeg += std::string("\xff", 1) + static_cast<char>(frameMarker) + Be16(17) + "\x08" + Be16(33300) + Be16(22500) +
            std::string(10, '\x01');
    return jpeg + "\xff\xda" + Be16(2);
}

TEST(PictureBytes, JpegWalkReachesTheFrameHeaderThroughAnyMarkers) {
    unsigned long width = 0, height = 0;
    // Frame headers use several codes from C0 to CF, but not all: C4 is a Huffman table, and the
    // unsized cases below check that it is not taken for a frame.
    for (unsigned char marker : {0xc0, 0xc1, 0xc2, 0xc3, 0xc9, 0xcf}) {
        std::string jpeg = JpegWithFrame(60000, marker);
        ASSERT_EQ(WalkJpeg(Bytes(jpeg), jpeg.size(), width, height), JpegWalk::Sized) << int(marker);
        EXPECT_EQ(width, 22500u);
        EXPECT_EQ(height, 33300u);
    }
    // Bytes between segments are skipped, as libjpeg skips them.
    std::string padded = std::string("\xff\xd8\xff\xe0", 4) + Be16(4) + "ab" + std::string(5, '\0') + "\xff\xc2" +
                         Be16(17) + "\x08" + Be16(30) + Be16(40);
    EXPECT_EQ(WalkJpeg(Bytes(padded), padded.size(), width, height), JpegWalk::Sized);
    EXPECT_EQ(width, 40u);
    EXPECT_EQ(height, 30u);
    // A frame header beyond the bytes given, inside the segment before it or within itself.
    std::string jpeg = JpegWithFrame(60000, 0xc2);
    // Further means that the bytes ran out before the answer, so a longer read may still find the
    // size; Unsized is final. Here 4096 bytes end inside the 60000-byte EXIF block.
    EXPECT_EQ(WalkJpeg(Bytes(jpeg), 4096, width, height), JpegWalk::Further);
    // The frame marker is followed by 21 bytes up to the end, so dropping 20 leaves only half of
    // its length field.
    EXPECT_EQ(WalkJpeg(Bytes(jpeg), jpeg.size() - 20, width, height), JpegWalk::Further);
    // No frame header before the scan or the end, a length shorter than itself.
    const std::string unsized[] = {std::string("\xff\xd8\xff\xe0", 4) + Be16(4) + "ab\xff\xda" + Be16(2),
                                   std::string("\xff\xd8\xff\xc4", 4) + Be16(4) + "ab\xff\xd9",
                                   std::string("\xff\xd8\xff\xe0\0\1", 6)};
    for (const std::string& bad : unsized) EXPECT_EQ(WalkJpeg(Bytes(bad), bad.size(), width, height), JpegWalk::Unsized);
}

TEST(PictureBytes, JpegEndsOnlyWithTheEndMarkerAfterItsLastScan) {
    // The scan data holds FF 00, an escaped data byte, and FF D3, a restart marker. Neither may
    // end the scan.
    const std::string scan = std::string("\xff\xda", 2) + Be16(2) + std::string("\x12\xff\x00\x34\xff\xd3\x56", 7);
    // An EXIF thumbnail's end marker before the picture's own scan does not count.
    const std::string thumbnail = std::string("\xff\xd8\xff\xe1", 4) + Be16(8) + std::string("\xff\xda\x01\xff\xd9\x00", 6);
    const struct {
        const char* name;
        std::string bytes;
        bool ended;
    } cases[] = {
        {"whole", "\xff\xd8" + scan + "\xff\xd9", true},
        {"whole, then other bytes", "\xff\xd8" + scan + "\xff\xd9" + "trailing", true},
        {"progressive, two scans", "\xff\xd8" + scan + scan + "\xff\xd9", true},
        {"cut inside its scan", "\xff\xd8" + scan, false},
        {"cut inside its second scan", "\xff\xd8" + scan + scan, false},
        {"a thumbnail's end, then the picture cut short", thumbnail + scan, false},
        {"no scan at all", "\xff\xd8\xff\xd9", false},
    };
    for (const auto& c : cases)
        for (std::size_t piece : {std::size_t(1), std::size_t(3), c.bytes.size()}) {
            // The state carries over from one piece to the next, so each run needs a fresh one.
            // Pieces of a single byte split every marker and every length across calls.
            JpegEnd end;
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                FollowJpeg(end, Bytes(c.bytes) + at, std::min(piece, c.bytes.size() - at));
            EXPECT_EQ(end.ended, c.ended) << c.name << ", in pieces of " << piece;
        }
}

TEST(PictureBytes, Crc32IsPngsChecksum) {
    const std::string iend = "IEND";
    EXPECT_EQ(Crc32(0, Bytes(iend), 4), 0xAE426082UL);  // every PNG's last four bytes
    const std::string text = "123456789";
    // The checksum of the first four bytes is handed back in as the start for the other five, so a
    // chunk can be checked as it is read.
    EXPECT_EQ(Crc32(Crc32(0, Bytes(text), 4), Bytes(text) + 4, 5), 0xCBF43926UL);  // in two parts
    // PNG marks a chunk as critical by an upper-case first letter.
    EXPECT_TRUE(CriticalChunk(Bytes(std::string("IDAT"))));
    EXPECT_FALSE(CriticalChunk(Bytes(std::string("tEXt"))));
}

TEST(PictureBytes, GifLayoutPlacesTheFirstFrameOnItsScreen) {
    // A graphic control extension and a comment of two sub-blocks before the frame.
    const std::string blocks = std::string("\x21\xf9\x04\x01\0\0\x03\0", 8) + "\x21\xfe\x03" "abc\x02" "de" + std::string(1, '\0');
    GifLayout layout;
    // Bits of 2 put a 24-byte colour table before the blocks. The frame reaches to 75 x 50 on a 60
    // x 40 screen, and the layout must report it as stored, without clipping.
    std::string gif = GifHead(60, 40, 2, blocks, 45, 30, 30, 20);
    ASSERT_TRUE(GifFrameLayout(Bytes(gif), gif.size(), layout));
    EXPECT_EQ(layout.screenWidth, 60u);
    EXPECT_EQ(layout.screenHeight, 40u);
    EXPECT_EQ(layout.left, 45u);
    EXPECT_EQ(layout.top, 30u);
    EXPECT_EQ(layout.width, 30u);
    EXPECT_EQ(layout.height, 20u);
    // Eight bytes less leaves just the frame's mark and its left position.
    EXPECT_FALSE(GifFrameLayout(Bytes(gif), gif.size() - 8, layout));  // the descriptor cut off
    std::string noTable = GifHead(8, 8, -1, "", 0, 0, 8, 8);
    ASSERT_TRUE(GifFrameLayout(Bytes(noTable), noTable.size(), layout));
    EXPECT_EQ(layout.width, 8u);
    // The end mark 0x3B stands where a frame could begin, so there is no frame to lay out.
    std::string trailer = "GIF89a" + Le16(8) + Le16(8) + std::string("\0\0\0\x3b", 4);
    EXPECT_FALSE(GifFrameLayout(Bytes(trailer), trailer.size(), layout));
}

TEST(PictureBytes, BmpLayoutFromInfoV3V4AndV5Headers) {
    for (unsigned long header : {56UL, 108UL, 124UL}) {
        std::string bmp = BmpHead(header, 100, 50, 32, 3, 0xFF000000);
        BmpLayout layout;
        ASSERT_TRUE(ReadBmpLayout(Bytes(bmp), bmp.size(), layout)) << header;
        EXPECT_EQ(layout.alphaMask, 0xFF000000u);
        EXPECT_EQ(layout.width, 100u);
        EXPECT_EQ(layout.height, 50u);
        EXPECT_TRUE(layout.bottomUp);
        EXPECT_EQ(layout.bitCount, 32u);
        // The pixel offset grows with the header, while the alpha mask is found at the same place
        // in all three.
        EXPECT_EQ(layout.pixelsAt, 14 + header);
        EXPECT_EQ(layout.stride, 400u);
    }
    BmpLayout layout;
    std::string sixteen = BmpHead(124, 5, -3, 16, 3, 0x8000);
    ASSERT_TRUE(ReadBmpLayout(Bytes(sixteen), sixteen.size(), layout));
    // The height of -3 is split into a positive 3 and a cleared bottomUp flag, so the sign does
    // not reach later size calculations.
    EXPECT_FALSE(layout.bottomUp);
    EXPECT_EQ(layout.height, 3u);
    EXPECT_EQ(layout.stride, 12u);  // 10 bytes padded to 4
    EXPECT_EQ(layout.alphaMask, 0x8000u);
    std::string odd = BmpHead(40, 161, 96, 24, 0);
    ASSERT_TRUE(ReadBmpLayout(Bytes(odd), odd.size(), layout));
    EXPECT_EQ(layout.stride, 484u);  // rows of 483 bytes padded to 484
    // The layout still held 0x8000 from the 16-bit file, so this zero shows that each read sets
    // the mask anew.
    EXPECT_EQ(layout.alphaMask, 0u);
    // No alpha mask: BI_RGB, 24 bits, a plain info header's three masks.
    const std::string unmasked[] = {BmpHead(124, 100, 50, 32, 0, 0xFF000000), BmpHead(124, 100, 50, 24, 3, 0xFF000000),
                                    BmpHead(40, 100, 50, 32, 3, 0xFF000000)};
    for (const std::string& bmp : unmasked) {
        ASSERT_TRUE(ReadBmpLayout(Bytes(bmp), bmp.size(), layout));
        EXPECT_EQ(layout.alphaMask, 0u);
    }
    // Compression 6 announces a fourth mask behind the plain 40-byte header. With compression 3
    // the same bytes are not read as an alpha mask.
    std::string alphaBitfields = BmpHead(40, 100, 50, 32, 6, 0xFF000000);
    ASSERT_TRUE(ReadBmpLayout(Bytes(alphaBitfields), alphaBitfields.size(), layout));
    EXPECT_EQ(layout.alphaMask, 0xFF000000u);
    EXPECT_FALSE(ReadBmpLayout(Bytes(std::string(BmpHead(12, 300, 200, 24, 0))), 26, layout));  // the core header
    // The file header and a 40-byte info header take 54 bytes, so 30 end inside the latter.
    EXPECT_FALSE(ReadBmpLayout(Bytes(odd), 30, layout));  // cut short
}

TEST(PictureBytes, AlphaByteIsTheByteTheMaskNames) {
    // Bytes count from the lowest, as a little-endian pixel lies in memory, so 0xFF000000 is byte
    // 3. A mask of half a byte, or one lying across two bytes, gives -1, as does any 16-bit
    // picture.
    const struct {
        unsigned bits;
        unsigned long mask;
        int byte;
    } cases[] = {{32, 0xFF000000, 3}, {32, 0x000000FF, 0}, {32, 0x00FF0000, 2}, {32, 0x0000FF00, 1},
                 {32, 0, -1},          {32, 0xF0000000, -1}, {32, 0x0FF00000, -1}, {16, 0xFF00, -1}};
    for (const auto& c : cases) {
        BmpLayout bmp;
        bmp.bitCount = c.bits;
        bmp.alphaMask = c.mask;
        EXPECT_EQ(AlphaByte(bmp), c.byte) << std::hex << c.mask << " at " << std::dec << c.bits << " bits";
    }
}

// An icon directory: each entry's width, height (0 for 256), length and offset.
std::string IconHead(std::initializer_list<std::array<unsigned, 2>> sizes) {
    std::string ico = std::string("\0\0\1\0", 4) + Le16(static_cast<unsigned>(sizes.size()));
    // Image data would start behind the 6-byte header and the 16-byte entries: for four entries at
    // 6 + 64 = 70.
    unsigned long offset = 6 + 16 * static_cast<unsigned long>(sizes.size());
    for (const auto& size : sizes) {
        // A width of 256 does not fit in one byte and is stored as 0. Making each length 1000 plus
        // the width lets a test tell from it which size was picked.
        ico += std::string{static_cast<char>(size[0] & 0xff), static_cast<char>(size[1] & 0xff), 0, 0} + Le16(1) +
               Le16(32) + Le32(1000 + size[0]) + Le32(offset);
        offset += 1000 + size[0];
    }
    return ico;
}

TEST(PictureBytes, LargestIconIsTheFirstOfTheLargest) {
    IconImage image;
    std::string ico = IconHead({{16, 16}, {256, 256}, {48, 48}, {256, 256}});
    ASSERT_TRUE(LargestIcon(Bytes(ico), ico.size(), image));
    EXPECT_EQ(image.index, 1u);
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 256u);
    // The first image's 1016 bytes lie before the chosen one, so its offset is 70 + 1016 = 1086.
    // The equally large fourth entry must not replace it.
    EXPECT_EQ(image.offset, 6u + 4 * 16 + 1016);
    EXPECT_EQ(image.bytes, 1256u);
    std::string small = IconHead({{16, 16}, {64, 32}, {48, 48}});
    ASSERT_TRUE(LargestIcon(Bytes(small), small.size(), image));
    // 48 x 48 has 2304 pixels and 64 x 32 only 2048, so the greater width alone does not win.
    EXPECT_EQ(image.index, 2u);
    // One entry is whole and the second is cut in half; the directory is refused rather than
    // searched as far as it goes.
    EXPECT_FALSE(LargestIcon(Bytes(ico), 6 + 16 + 8, image));  // the directory cut short
    EXPECT_FALSE(LargestIcon(Bytes(ico), 4, image));  // no count
    std::string empty = IconHead({});
    EXPECT_FALSE(LargestIcon(Bytes(empty), empty.size(), image));
}

}  // namespace
