// What a picture file's first bytes say: its kind, size and layout, and a photo's EXIF orientation.
#include "platform/picture_bytes.h"

#include <cstring>

namespace picture_bytes {

namespace {

bool Begins(const unsigned char* head, std::size_t size, const char* magic, std::size_t length) {
    return size >= length && std::memcmp(head, magic, length) == 0;
}

unsigned Read16(const unsigned char* at, bool bigEndian) {
    return bigEndian ? (at[0] << 8 | at[1]) : (at[1] << 8 | at[0]);
}

unsigned long Read32(const unsigned char* at, bool bigEndian) {
    return bigEndian ? (static_cast<unsigned long>(Read16(at, true)) << 16 | Read16(at + 2, true))
                     : (static_cast<unsigned long>(Read16(at + 2, false)) << 16 | Read16(at, false));
}

// A plain Windows metafile's header: in memory (1) or on disk (2), 9 words long, version 1 or 3.
bool PlainMetafile(const unsigned char* head, std::size_t size) {
    if (size < 6) return false;
    unsigned type = Read16(head, false), words = Read16(head + 2, false), version = Read16(head + 4, false);
    return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

}  // namespace

Kind Sniff(const unsigned char* head, std::size_t size) {
    if (Begins(head, size, "\x89PNG\r\n\x1a\n", 8)) return Kind::Png;
    if (Begins(head, size, "\xff\xd8\xff", 3)) return Kind::Jpeg;
    if (Begins(head, size, "GIF87a", 6) || Begins(head, size, "GIF89a", 6)) return Kind::Gif;
    if (Begins(head, size, "BM", 2)) return Kind::Bmp;
    if (Begins(head, size, "II*\0", 4) || Begins(head, size, "MM\0*", 4)) return Kind::Tiff;
    if (Begins(head, size, "\0\0\1\0", 4)) return Kind::Icon;
    if (Begins(head, size, "\xd7\xcd\xc6\x9a", 4) || PlainMetafile(head, size)) return Kind::Wmf;
    // An enhanced metafile starts with its header record (type 1), whose signature " EMF" lies at 40.
    if (Begins(head, size, "\1\0\0\0", 4) && size >= 44 && std::memcmp(head + 40, " EMF", 4) == 0) return Kind::Emf;
    return Kind::None;
}

bool ForWic(Kind kind) {
    return kind == Kind::Png || kind == Kind::Jpeg || kind == Kind::Gif || kind == Kind::Bmp || kind == Kind::Tiff ||
           kind == Kind::Icon;
}

bool ForOle(Kind kind) {
    return kind == Kind::Jpeg || kind == Kind::Gif || kind == Kind::Bmp || kind == Kind::Icon || kind == Kind::Wmf ||
           kind == Kind::Emf;
}

bool TiffHeader(const unsigned char* head, std::size_t size, bool& bigEndian, unsigned long& firstDirectory) {
    if (Begins(head, size, "II*\0", 4))
        bigEndian = false;
    else if (Begins(head, size, "MM\0*", 4))
        bigEndian = true;
    else
        return false;
    if (size < 8) return false;
    firstDirectory = Read32(head + 4, bigEndian);
    return firstDirectory >= 8;
}

int DirectoryOrientation(const unsigned char* ifd, std::size_t size, bool bigEndian) {
    // One value of tag 274, as a SHORT, or as a LONG or SLONG (a negative one is out of range too).
    const unsigned ORIENTATION = 274, SHORT_TYPE = 3, LONG_TYPE = 4, SLONG_TYPE = 9;
    if (size < 2) return 1;
    std::size_t entries = Read16(ifd, bigEndian);
    for (std::size_t i = 0; i < entries && 2 + 12 * (i + 1) <= size; ++i) {
        const unsigned char* entry = ifd + 2 + 12 * i;
        if (Read16(entry, bigEndian) != ORIENTATION) continue;
        const unsigned type = Read16(entry + 2, bigEndian);
        if (Read32(entry + 4, bigEndian) != 1) return 1;
        unsigned long value = 0;
        if (type == SHORT_TYPE)
            value = Read16(entry + 8, bigEndian);
        else if (type == LONG_TYPE || type == SLONG_TYPE)
            value = Read32(entry + 8, bigEndian);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

bool HeaderSize(Kind kind, const unsigned char* head, std::size_t size, unsigned long& width, unsigned long& height) {
    if (kind == Kind::Png) {
        if (size < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
        width = Read32(head + 16, true);
        height = Read32(head + 20, true);
        return true;
    }
    if (kind != Kind::Gif || size < 10) return false;
    width = Read16(head + 6, false);
    height = Read16(head + 8, false);
    return width > 0 && height > 0;
}

JpegWalk WalkJpeg(const unsigned char* head, std::size_t size, unsigned long& width, unsigned long& height) {
    for (std::size_t at = 2;;) {
        if (at + 2 > size) return JpegWalk::Further;
        const unsigned char* segment = head + at;
        const unsigned marker = segment[1];
        // Bytes between segments and fill bytes before a marker are skipped, as libjpeg skips them.
        if (segment[0] != 0xff || marker == 0xff) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0x00) {  // a stuffed byte, no marker
            at += 2;
            continue;
        }
        // Another start, the end or the scan before any frame header: there is no size.
        if (marker == 0xd8 || marker == 0xd9 || marker == 0xda) return JpegWalk::Unsized;
        if (at + 4 > size) return JpegWalk::Further;
        const unsigned length = Read16(segment + 2, true);
        if (length < 2) return JpegWalk::Unsized;
        // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC): precision, height, width.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (!frame) {
            at += 2 + length;
            continue;
        }
        if (length < 7) return JpegWalk::Unsized;
        if (at + 9 > size) return JpegWalk::Further;
        height = Read16(segment + 5, true);
        width = Read16(segment + 7, true);
        return JpegWalk::Sized;
    }
}

void FollowJpeg(JpegEnd& end, const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned byte = bytes[i];
        if (end.marker && byte == 0xda) end.scanned = true, end.ended = false;
        if (end.marker && byte == 0xd9 && end.scanned) end.ended = true;
        end.marker = byte == 0xff;
    }
}

unsigned long Crc32(unsigned long crc, const unsigned char* bytes, std::size_t size) {
    // Half a byte at a time: a table of 16 where a byte's would take 256 (1 KiB of the program).
    static const unsigned long NIBBLES[16] = {0x00000000, 0x1DB71064, 0x3B6E20C8, 0x26D930AC, 0x76DC4190, 0x6B6B51F4,
                                              0x4DB26158, 0x5005713C, 0xEDB88320, 0xF00F9344, 0xD6D6A3E8, 0xCB61B38C,
                                              0x9B64C2B0, 0x86D3D2D4, 0xA00AE278, 0xBDBDF21C};
    crc = ~crc & 0xFFFFFFFFUL;
    for (std::size_t i = 0; i < size; ++i) {
        crc = NIBBLES[(crc ^ bytes[i]) & 0xf] ^ (crc >> 4);
        crc = NIBBLES[(crc ^ (bytes[i] >> 4)) & 0xf] ^ (crc >> 4);
    }
    return ~crc & 0xFFFFFFFFUL;
}

bool CriticalChunk(const unsigned char* type) { return !(type[0] & 0x20); }

bool GifFrameLayout(const unsigned char* head, std::size_t size, GifLayout& layout) {
    if (Sniff(head, size) != Kind::Gif || size < 13) return false;
    layout.screenWidth = Read16(head + 6, false);
    layout.screenHeight = Read16(head + 8, false);
    const unsigned flags = head[10];
    std::size_t at = 13;
    if (flags & 0x80) at += static_cast<std::size_t>(3) << ((flags & 7) + 1);  // the global colour table
    while (at < size) {
        if (head[at] == 0x2c) {  // the image descriptor
            if (at + 9 > size) return false;
            layout.left = Read16(head + at + 1, false);
            layout.top = Read16(head + at + 3, false);
            layout.width = Read16(head + at + 5, false);
            layout.height = Read16(head + at + 7, false);
            return true;
        }
        if (head[at] != 0x21) return false;  // the trailer, or no block at all
        // An extension: its label, then sub-blocks up to an empty one.
        at += 2;
        while (at < size && head[at] != 0) at += head[at] + 1u;
        ++at;
    }
    return false;
}

bool ReadBmpLayout(const unsigned char* head, std::size_t size, BmpLayout& bmp) {
    // The masks follow the info header's first 40 bytes, or lie in the header itself from V3 (56
    // bytes) on; with BI_ALPHABITFIELDS a plain info header has an alpha mask after them too.
    const unsigned long INFO_HEADER = 40, V3_HEADER = 56, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;
    const std::size_t ALPHA_MASK_AT = 14 + 52;
    if (Sniff(head, size) != Kind::Bmp || size < 34) return false;
    const unsigned long header = Read32(head + 14, false);
    if (header < INFO_HEADER) return false;
    // Width and height are signed: a negative height is a picture stored top row first.
    const unsigned long w = Read32(head + 18, false), h = Read32(head + 22, false);
    bmp.width = w > 0x7FFFFFFFUL ? static_cast<unsigned long>(0x100000000ULL - w) : w;
    bmp.bottomUp = h <= 0x7FFFFFFFUL;
    bmp.height = bmp.bottomUp ? h : static_cast<unsigned long>(0x100000000ULL - h);
    bmp.bitCount = Read16(head + 28, false);
    bmp.compression = Read32(head + 30, false);
    bmp.pixelsAt = Read32(head + 10, false);
    bmp.stride = (static_cast<unsigned long long>(bmp.width) * bmp.bitCount + 31) / 32 * 4;
    const bool masked = (bmp.compression == BI_BITFIELDS && header >= V3_HEADER) || bmp.compression == BI_ALPHABITFIELDS;
    bmp.alphaMask = 0;
    if (masked && (bmp.bitCount == 16 || bmp.bitCount == 32) && size >= ALPHA_MASK_AT + 4)
        bmp.alphaMask = Read32(head + ALPHA_MASK_AT, false);
    return true;
}

int AlphaByte(const BmpLayout& bmp) {
    if (bmp.bitCount != 32) return -1;
    for (int byte = 0; byte < 4; ++byte)
        if (bmp.alphaMask == 0xFFUL << (8 * byte)) return byte;
    return -1;
}

bool LargestIcon(const unsigned char* head, std::size_t size, IconImage& image) {
    if (Sniff(head, size) != Kind::Icon || size < 6) return false;
    const std::size_t count = Read16(head + 4, false);
    unsigned long long bestArea = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (6 + 16 * (i + 1) > size) return false;
        const unsigned char* entry = head + 6 + 16 * i;
        const unsigned long width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
        if (static_cast<unsigned long long>(width) * height <= bestArea) continue;
        bestArea = static_cast<unsigned long long>(width) * height;
        image.index = static_cast<unsigned>(i);
        image.width = width;
        image.height = height;
        image.bytes = Read32(entry + 8, false);
        image.offset = Read32(entry + 12, false);
    }
    return bestArea > 0;
}

int JpegOrientation(const unsigned char* head, std::size_t size) {
    if (!Begins(head, size, "\xff\xd8", 2)) return 1;
    std::size_t at = 2;
    // Markers with a length follow one another up to the start of the scan.
    while (at + 4 <= size && head[at] == 0xff) {
        unsigned marker = head[at + 1];
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) return 1;
        std::size_t length = Read16(head + at + 2, true);
        if (length < 2) return 1;
        const unsigned char* body = head + at + 4;
        std::size_t available = size - (at + 4) < length - 2 ? size - (at + 4) : length - 2;
        if (marker == 0xe1 && Begins(body, available, "Exif\0\0", 6)) {
            const unsigned char* tiff = body + 6;
            std::size_t tiffSize = available - 6;
            bool bigEndian = false;
            unsigned long directory = 0;
            if (!TiffHeader(tiff, tiffSize, bigEndian, directory) || directory >= tiffSize) return 1;
            return DirectoryOrientation(tiff + directory, tiffSize - directory, bigEndian);
        }
        at += 2 + length;
    }
    return 1;
}

bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// EXIF orientations: 2 mirrored left to right, 3 turned half round, 4 mirrored top to bottom,
// 5 mirrored along the main diagonal, 6 to be turned a quarter clockwise, 7 mirrored along the
// other diagonal, 8 to be turned a quarter anticlockwise.
void Upright(int orientation, long width, long height, long x, long y, long& toX, long& toY) {
    switch (orientation) {
        case 2: toX = width - 1 - x; toY = y; break;
        case 3: toX = width - 1 - x; toY = height - 1 - y; break;
        case 4: toX = x; toY = height - 1 - y; break;
        case 5: toX = y; toY = x; break;
        case 6: toX = height - 1 - y; toY = x; break;
        case 7: toX = height - 1 - y; toY = width - 1 - x; break;
        case 8: toX = y; toY = width - 1 - x; break;
        default: toX = x; toY = y; break;
    }
}

}  // namespace picture_bytes
