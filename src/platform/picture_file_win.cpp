// What a picture file's first bytes say on Windows, read through picture_bytes: its kind, whether it
// is refused before any decoder sees it, and what the decoders need from it.
#include "platform/picture_load_win.h"

#include <cstring>

namespace picture_load {

namespace {

// A file's first bytes read to tell its kind, and a JPEG's or a GIF's, in which its EXIF block or
// the blocks before its first frame lie.
const DWORD HEAD_BYTES = 4096;
const DWORD LONG_HEAD_BYTES = 128 << 10;
// A PNG's chunks are read this many bytes at a time for their checksums.
const DWORD PIECE_BYTES = 64 << 10;
// A TIFF directory of up to this many bytes is read for the orientation.
const DWORD TIFF_DIRECTORY_BYTES = 2 + 12 * 1024;

unsigned long ReadBigEndian32(const unsigned char* at) {
    return static_cast<unsigned long>(at[0]) << 24 | static_cast<unsigned long>(at[1]) << 16 | at[2] << 8 | at[3];
}

// Whether every critical chunk of a PNG up to its end chunk is whole and holds its checksum. libpng
// (and so Linux) refuses a file whose image data fails it; Wine's decoder would show the file.
bool PngChecksumsHold(HANDLE file) {
    std::unique_ptr<unsigned char[]> piece(new unsigned char[PIECE_BYTES]);
    for (unsigned long long at = 8;;) {
        unsigned char header[8], stored[4];
        if (ReadAt(file, at, header, 8) != 8) return false;
        const unsigned long size = ReadBigEndian32(header);
        if (size > 0x7FFFFFFFUL) return false;
        if (picture_bytes::CriticalChunk(header + 4)) {
            unsigned long crc = picture_bytes::Crc32(0, header + 4, 4);
            for (unsigned long done = 0; done < size;) {
                DWORD want = size - done < PIECE_BYTES ? static_cast<DWORD>(size - done) : PIECE_BYTES;
                if (ReadAt(file, at + 8 + done, piece.get(), want) != want) return false;
                crc = picture_bytes::Crc32(crc, piece.get(), want);
                done += want;
            }
            if (ReadAt(file, at + 8 + size, stored, 4) != 4 || ReadBigEndian32(stored) != crc) return false;
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0) return true;
        at += 12ULL + size;
    }
}

}  // namespace

DWORD ReadAt(HANDLE file, unsigned long long offset, void* into, DWORD size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return 0;
    DWORD total = 0;
    while (total < size) {
        DWORD read = 0;
        if (!ReadFile(file, static_cast<char*>(into) + total, size - total, &read, nullptr) || read == 0) break;
        total += read;
    }
    return total;
}

// Besides the first 4 KiB only a JPEG's or GIF's first 128 KiB, a TIFF's first directory and a
// PNG's chunks are read. A file that begins like none of the formats read, a JPEG with no frame
// header, one whose header gives a size past the bound (a PNG's, a GIF's, a JPEG's within its first
// bytes; the other decoders give it before they decode) and a PNG that fails its checksums are
// refused here: the decoders would read much more of it, a large one whole, before failing, or show
// a broken one. A size refused is never handed to either decoder.
bool Examine(const std::wstring& path, Facts& facts) {
    using namespace picture_bytes;
    HANDLE file = facts.file.handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A pipe or a device would block the reads or never end: only a file on a disk is a picture.
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK) return false;
    std::unique_ptr<unsigned char[]> head(new unsigned char[LONG_HEAD_BYTES]);
    DWORD size = ReadAt(file, 0, head.get(), HEAD_BYTES);
    facts.kind = Sniff(head.get(), size);
    if (facts.kind == Kind::None) return false;
    if ((facts.kind == Kind::Jpeg || facts.kind == Kind::Gif) && size == HEAD_BYTES)
        size += ReadAt(file, HEAD_BYTES, head.get() + HEAD_BYTES, LONG_HEAD_BYTES - HEAD_BYTES);
    unsigned long width = 0, height = 0;
    bool sized = false;
    bool bigEndian = false;
    unsigned long directory = 0;
    if (facts.kind == Kind::Jpeg) {
        facts.orientation = JpegOrientation(head.get(), size);
        // A JPEG whose markers end or break before its frame header has no picture.
        JpegWalk walk = WalkJpeg(head.get(), size, width, height);
        if (walk == JpegWalk::Unsized) return false;
        sized = walk == JpegWalk::Sized;
    } else if (facts.kind == Kind::Tiff && TiffHeader(head.get(), size, bigEndian, directory)) {
        std::unique_ptr<unsigned char[]> ifd(new unsigned char[TIFF_DIRECTORY_BYTES]);
        facts.orientation =
            DirectoryOrientation(ifd.get(), ReadAt(file, directory, ifd.get(), TIFF_DIRECTORY_BYTES), bigEndian);
    } else {
        sized = HeaderSize(facts.kind, head.get(), size, width, height);
    }
    if ((sized && !SaneSize(width, height)) || (facts.kind == Kind::Png && !PngChecksumsHold(file))) return false;
    IconImage icon;
    if (LargestIcon(head.get(), size, icon)) facts.iconImage = icon.index;
    if (!GifFrameLayout(head.get(), size, facts.gif)) facts.gif = GifLayout();
    if (!ReadBmpLayout(head.get(), size, facts.bmp)) facts.bmp = BmpLayout();
    return true;
}

int AlphaByteOf(const Facts& facts, unsigned long width, unsigned long height) {
    return facts.bmp.width == width && facts.bmp.height == height ? picture_bytes::AlphaByte(facts.bmp) : -1;
}

}  // namespace picture_load
