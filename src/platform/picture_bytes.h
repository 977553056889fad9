// What a picture file's first bytes say: which decoders may read it, the picture's size, where a
// GIF's first frame lies on its screen, a BMP's alpha mask, an icon's largest image and the EXIF
// orientation of a photo. Plain byte parsing, shared by both platforms' picture loaders and the
// native tests.
#ifndef LUNOXA_PICTURE_BYTES_H
#define LUNOXA_PICTURE_BYTES_H

#include <cstddef>

namespace picture_bytes {

// How many of a file's first bytes Sniff needs.
constexpr std::size_t SNIFF_BYTES = 44;

enum class Kind {
    None,  // begins like no format the program reads
    Png,
    Jpeg,
    Gif,
    Bmp,
    Tiff,
    Icon,
    Wmf,  // placeable or plain
    Emf,
};

Kind Sniff(const unsigned char* head, std::size_t size);

// Whether WIC reads the kind, and whether the OLE picture loader does.
bool ForWic(Kind kind);
bool ForOle(Kind kind);

// A TIFF header (at the start of a TIFF file, or of a JPEG's EXIF block): the byte order and the
// offset of the first directory; false when head is none.
bool TiffHeader(const unsigned char* head, std::size_t size, bool& bigEndian, unsigned long& firstDirectory);

// The orientation (1 to 8) that a TIFF directory gives in tag 274, as a SHORT, LONG or SLONG as
// readers take it; 1 when it gives none, or an invalid one. ifd starts at the directory's entry count.
int DirectoryOrientation(const unsigned char* ifd, std::size_t size, bool bigEndian);

// The picture's size as the header of a PNG (IHDR) or a GIF (its logical screen) says it; false
// when head holds no such header, or an empty screen.
bool HeaderSize(Kind kind, const unsigned char* head, std::size_t size, unsigned long& width, unsigned long& height);

// A walk through a JPEG's markers from its start towards its frame header, which holds its size.
enum class JpegWalk {
    Sized,    // the frame header was reached: width and height are set
    Further,  // the markers go on beyond the bytes given
    Unsized,  // the markers end, or are broken, before any frame header
};
JpegWalk WalkJpeg(const unsigned char* head, std::size_t size, unsigned long& width, unsigned long& height);

// Follows a JPEG's bytes as they are read, to tell at its end whether its last scan was followed by
// the end marker: a file cut short inside its picture data was not (libjpeg fills what it lacks
// with grey and reports no error).
struct JpegEnd {
    bool scanned = false;  // a scan has started
    bool ended = false;    // the end marker came after the latest scan
    bool marker = false;   // the last byte read was 0xFF
};
void FollowJpeg(JpegEnd& end, const unsigned char* bytes, std::size_t size);

// The CRC-32 of PNG's chunks (and zlib's), continued over bytes from crc (0 to start).
unsigned long Crc32(unsigned long crc, const unsigned char* bytes, std::size_t size);

// Whether a PNG chunk of this four-letter type is critical (its first letter upper case): one
// whose checksum fails makes the file unreadable, as libpng has it; an ancillary one is left out.
bool CriticalChunk(const unsigned char* type);

// A GIF's logical screen and the rectangle of its first frame on it.
struct GifLayout {
    unsigned long screenWidth = 0, screenHeight = 0;
    unsigned long left = 0, top = 0, width = 0, height = 0;
};

// The layout from a GIF's first bytes: its header, colour table and the blocks before the first
// frame; false when the first frame's descriptor does not lie within them.
bool GifFrameLayout(const unsigned char* head, std::size_t size, GifLayout& layout);

// A BMP's layout as its info header (of 40 bytes or more) gives it.
struct BmpLayout {
    unsigned long width = 0, height = 0;
    bool bottomUp = true;
    unsigned bitCount = 0;
    unsigned long compression = 0;
    unsigned long pixelsAt = 0;       // the file offset of the first stored row
    unsigned long long stride = 0;    // bytes a stored row
    unsigned long alphaMask = 0;      // of 16 or 32-bit bit fields, from a V3 to V5 header; else 0
};

// The layout of a BMP's header; false for the old core header or a header cut short.
bool ReadBmpLayout(const unsigned char* head, std::size_t size, BmpLayout& bmp);

// Which byte (0 to 3) of a 32-bit BMP's stored pixels its alpha mask names; -1 when it names none
// or no whole byte.
int AlphaByte(const BmpLayout& bmp);

// An icon's largest image (the first of equals, by the sizes its directory gives; 0 means 256):
// its index, file offset and length; false when the directory is cut short or lists none.
struct IconImage {
    unsigned index = 0;
    unsigned long width = 0, height = 0;
    unsigned long offset = 0, bytes = 0;
};
bool LargestIcon(const unsigned char* head, std::size_t size, IconImage& image);

// The EXIF orientation of a JPEG from its first bytes (its APP1 block lies before the picture
// data); 1 when there is none in them.
int JpegOrientation(const unsigned char* head, std::size_t size);

// An orientation's upright transform: whether it swaps width and height, and where the source
// pixel (x, y) of a width x height picture goes in the upright one.
bool SwapsSides(int orientation);
void Upright(int orientation, long width, long height, long x, long y, long& toX, long& toY);

}  // namespace picture_bytes

#endif
