// A picture file's first bytes: the kind they begin like, and a photo's EXIF orientation with the
// transform that turns it upright.
#include <gtest/gtest.h>

#include <string>

#include "platform/picture_bytes.h"

using namespace picture_bytes;

namespace {

const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string Emf() {
    std::string head(44, '\0');
    head[0] = 1;
    head.replace(40, 4, " EMF");
    return head;
}

struct Head {
    const char* name;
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
    for (const Head& head : heads) EXPECT_EQ(Sniff(Bytes(head.bytes), head.bytes.size()), head.kind) << head.name;
}

TEST(PictureBytes, WicAndOleEachTakeTheirOwnKinds) {
    EXPECT_TRUE(ForWic(Kind::Png) && ForWic(Kind::Tiff) && ForWic(Kind::Jpeg) && ForWic(Kind::Icon));
    EXPECT_FALSE(ForWic(Kind::Wmf) || ForWic(Kind::Emf) || ForWic(Kind::None));
    EXPECT_TRUE(ForOle(Kind::Bmp) && ForOle(Kind::Jpeg) && ForOle(Kind::Gif) && ForOle(Kind::Icon) &&
                ForOle(Kind::Wmf) && ForOle(Kind::Emf));
    EXPECT_FALSE(ForOle(Kind::Png) || ForOle(Kind::Tiff) || ForOle(Kind::None));
}

std::string Be16(unsigned v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; }
std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string Be32(unsigned long v) { return Be16(v >> 16) + Be16(v & 0xffff); }
std::string Le32(unsigned long v) { return Le16(v & 0xffff) + Le16(v >> 16); }

// A TIFF block with one directory at 8: an unrelated tag, then the orientation tag.
std::string Tiff(bool big, unsigned orientation, unsigned type = 3, unsigned long count = 1) {
    auto w16 = big ? Be16 : Le16;
    auto w32 = big ? Be32 : Le32;
    std::string tiff = big ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    tiff += w32(8) + w16(2);
    tiff += w16(256) + w16(3) + w32(1) + w16(640) + w16(0);  // width
    tiff += w16(274) + w16(type) + w32(count) + w16(orientation) + w16(0);
    return tiff + w32(0);
}

// A JPEG's first bytes: SOI, an APP0, then an APP1 EXIF block holding tiff.
std::string Jpeg(const std::string& tiff) {
    std::string app0 = std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14);
    std::string exif = std::string("Exif\0\0", 6) + tiff;
    return std::string("\xff\xd8") + "\xff\xe0" + Be16(2 + app0.size()) + app0 + "\xff\xe1" + Be16(2 + exif.size()) +
           exif + "\xff\xdb" + Be16(4) + "xx" + "\xff\xda" + Be16(2);
}

TEST(PictureBytes, OrientationFromTiffDirectoriesInBothByteOrders) {
    for (bool big : {false, true})
        for (unsigned orientation = 1; orientation <= 8; ++orientation) {
            std::string tiff = Tiff(big, orientation);
            bool bigEndian = !big;
            unsigned long directory = 0;
            ASSERT_TRUE(TiffHeader(Bytes(tiff), tiff.size(), bigEndian, directory));
            EXPECT_EQ(bigEndian, big);
            EXPECT_EQ(directory, 8u);
            EXPECT_EQ(DirectoryOrientation(Bytes(tiff) + 8, tiff.size() - 8, big), static_cast<int>(orientation));
            EXPECT_EQ(JpegOrientation(Bytes(Jpeg(tiff)), Jpeg(tiff).size()), static_cast<int>(orientation));
        }
}

TEST(PictureBytes, NoOrCorruptOrientationCountsAsUpright) {
    const std::string cases[] = {
        Jpeg(Tiff(false, 0)),           // out of range
        Jpeg(Tiff(false, 9)),           // out of range
        Jpeg(Tiff(false, 6, 4)),        // not a SHORT
        Jpeg(Tiff(false, 6, 3, 2)),     // more than one value
        Jpeg(Tiff(false, 6)).substr(0, 40),  // cut inside the EXIF block
        std::string("\xff\xd8\xff\xe1\0\1", 6),  // a length shorter than itself
        std::string("\xff\xd8\xff\xda\0\2", 6),  // the scan before any EXIF block
        "no jpeg at all",
        "",
    };
    for (const std::string& head : cases) EXPECT_EQ(JpegOrientation(Bytes(head), head.size()), 1);
    std::string tiff = Tiff(true, 6);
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
        bool swaps = SwapsSides(orientation);
        long width = swaps ? 2 : 3, height = swaps ? 3 : 2;
        std::string picture(static_cast<size_t>((width + 1) * height - 1), '/');
        for (long y = 0; y < 2; ++y)
            for (long x = 0; x < 3; ++x) {
                long toX = -1, toY = -1;
                Upright(orientation, 3, 2, x, y, toX, toY);
                ASSERT_TRUE(toX >= 0 && toX < width && toY >= 0 && toY < height) << orientation;
                picture[static_cast<size_t>(toY * (width + 1) + toX)] = stored[y][x];
            }
        EXPECT_EQ(picture, upright[orientation]) << "orientation " << orientation;
    }
}

}  // namespace
