// What a picture file's first bytes say: its kind and a photo's EXIF orientation.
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
    if (size < 2) return 1;
    std::size_t entries = Read16(ifd, bigEndian);
    for (std::size_t i = 0; i < entries && 2 + 12 * (i + 1) <= size; ++i) {
        const unsigned char* entry = ifd + 2 + 12 * i;
        const unsigned SHORT_TYPE = 3;
        if (Read16(entry, bigEndian) != 274) continue;
        if (Read16(entry + 2, bigEndian) != SHORT_TYPE || Read32(entry + 4, bigEndian) != 1) return 1;
        unsigned value = Read16(entry + 8, bigEndian);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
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
