// Pictures on Windows: decoding a file into one 32-bit top-down DIB section, turned upright as its
// EXIF orientation says, a GIF's first frame placed on its screen, with WIC where it is installed
// and the OLE picture loader otherwise, and stretch-painting it. A file is handed to a decoder only
// when its first bytes are of its formats and the size its header gives is within the bound; what
// WIC refuses, the OLE loader is not asked again. A BMP's alpha that a decoder leaves out is read
// from the file by the byte its header names.
#include "platform/picture_win.h"
#include "platform/picture_bytes.h"
#include "platform/text_win.h"

#include <ole2.h>
#include <olectl.h>
#include <wincodec.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace platform {
// A decoded picture: a DIB section of width x height 0x00RRGGBB pixels, rows top to bottom, each
// row stride bytes long. It is 32-bit, as the window's back buffer is: GDI stretches a picture of
// another format by converting all of it first, on every paint.
struct Picture {
    std::unique_ptr<Picture> next;  // the picture loaded before this one
    HBITMAP bitmap = nullptr;
    unsigned char* bits = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() {
        if (bitmap) DeleteObject(bitmap);
    }
};
}  // namespace platform

namespace {

using platform::Picture;

// WIC is reached through COM alone, so that the program imports no windowscodecs.dll and still
// starts where WIC is not installed; its identifiers are spelled out here for the same reason.
const CLSID WIC_FACTORY_CLASS = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
const IID WIC_FACTORY_INTERFACE = {0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
const GUID WIC_FORMAT_BGRA = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};
const GUID WIC_CONTAINER_ICO = {0xa3a860c4, 0x338f, 0x4c17, {0x91, 0x9a, 0xfb, 0xa4, 0xb5, 0x62, 0x8f, 0x21}};
const GUID WIC_FORMAT_BGR = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0e}};
const GUID WIC_FORMAT_UNDEFINED = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x00}};
const IID PICTURE_INTERFACE = {0x7bf80980, 0xbf32, 0x101a, {0x8b, 0xbb, 0x00, 0xaa, 0x00, 0x30, 0x0c, 0xab}};

// The largest picture accepted: its 32-bit pixels must fit in a signed 32-bit byte count, which
// also keeps every stride and size that GDI and WIC take within their types.
const unsigned long long MAX_PICTURE_BYTES = 0x7FFFFFFFULL;
// The rows of 32-bit pixels decoded at a time are at most this many bytes (at least one row).
const size_t BAND_BYTES = 4 << 20;
// A file's first bytes read to tell its kind, and a JPEG's or a GIF's, in which its EXIF block or
// the blocks before its first frame lie.
const DWORD HEAD_BYTES = 4096;
const DWORD LONG_HEAD_BYTES = 128 << 10;
// A PNG's chunks are read this many bytes at a time for their checksums.
const DWORD PIECE_BYTES = 64 << 10;
// A TIFF directory of up to this many bytes is read for the orientation.
const DWORD TIFF_DIRECTORY_BYTES = 2 + 12 * 1024;
// The OLE loader reads from a copy of the whole file in memory, and takes its size as a LONG.
const unsigned long long MAX_OLE_FILE_BYTES = 0x7FFFFFFFULL;

std::unique_ptr<Picture> loaded;  // the latest picture loaded, and through it the earlier ones
bool comInitialised = false;
bool comTried = false;

// An owned COM interface pointer.
template <class T>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { Reset(); }
    void Reset() {
        if (pointer) pointer->Release();
        pointer = nullptr;
    }
    T** Out() {
        Reset();
        return &pointer;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Get() const { return pointer; }
    T* operator->() const { return pointer; }

private:
    T* pointer = nullptr;
};

// A memory DC with a bitmap selected into it, put back on every path.
class MemoryDc {
public:
    explicit MemoryDc(HBITMAP bitmap) : dc(CreateCompatibleDC(nullptr)) {
        if (dc) old = SelectObject(dc, bitmap);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    ~MemoryDc() {
        if (!dc) return;
        if (old) SelectObject(dc, old);
        DeleteDC(dc);
    }
    HDC Get() const { return old ? dc : nullptr; }

private:
    HDC dc;
    HGDIOBJ old = nullptr;
};

// The bitmaps GetIconInfo hands out, deleted with it.
struct IconBitmaps {
    ICONINFO info = {};
    IconBitmaps(const IconBitmaps&) = delete;
    IconBitmaps& operator=(const IconBitmaps&) = delete;
    explicit IconBitmaps(HICON icon) {
        if (!GetIconInfo(icon, &info)) info = ICONINFO();
    }
    ~IconBitmaps() {
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
};

// Some loaders look in the executable's folder before the current one: a relative name is made
// absolute against the current folder here.
std::wstring FullPath(const std::wstring& name) {
    DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring path(size, L'\0');
    DWORD length = GetFullPathNameW(name.c_str(), size, &path[0], nullptr);
    if (length == 0 || length >= size) return std::wstring();
    path.resize(length);
    return path;
}

void InitialiseCom() {
    if (comTried) return;
    comTried = true;
    // S_FALSE (already initialised) also needs its CoUninitialize; a thread already in another
    // apartment can still create in-process objects, so that failure is no reason to stop.
    comInitialised = SUCCEEDED(CoInitialize(nullptr));
}

bool SaneSize(unsigned long long width, unsigned long long height) {
    return width > 0 && height > 0 && width * height * 4 <= MAX_PICTURE_BYTES;
}

// A new picture holding an uninitialised width x height 32-bit top-down DIB section.
std::unique_ptr<Picture> NewPicture(unsigned width, unsigned height) {
    if (!SaneSize(width, height)) return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::unique_ptr<Picture> picture(new Picture);
    void* bits = nullptr;
    picture->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!picture->bitmap || !bits) return nullptr;
    picture->bits = static_cast<unsigned char*>(bits);
    picture->width = static_cast<int>(width);
    picture->height = static_cast<int>(height);
    picture->stride = static_cast<size_t>(width) * 4;
    return picture;
}

size_t ByteCount(const Picture& picture) { return picture.stride * static_cast<size_t>(picture.height); }

// Composites a straight (not premultiplied) BGRA pixel over white, from may be to: each channel
// becomes c*a/255 + 255*(255-a)/255 rounded to the nearest integer, so a fully transparent pixel
// turns pure white (it vanishes in the white-key mode) and an opaque one keeps its colour. The
// fourth byte ends 0, as GDI expects of a 32-bit BI_RGB picture.
inline void CompositeOverWhite(const unsigned char* from, unsigned char* to) {
    unsigned alpha = from[3];
    to[3] = 0;
    if (alpha == 255) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        return;
    }
    for (int channel = 0; channel < 3; ++channel) {
        // x / 255 rounded, exactly, for every x up to 255 * 255.
        unsigned x = from[channel] * alpha + 255 * (255 - alpha) + 128;
        to[channel] = static_cast<unsigned char>((x + (x >> 8)) >> 8);
    }
}

// Up to size of the file's bytes from offset; empty when they cannot be read.
std::string ReadHead(HANDLE file, unsigned long long offset, DWORD size) {
    std::string bytes(size, '\0');
    DWORD total = 0;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return std::string();
    while (total < size) {
        DWORD read = 0;
        if (!ReadFile(file, &bytes[total], size - total, &read, nullptr) || read == 0) break;
        total += read;
    }
    bytes.resize(total);
    return bytes;
}

const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// A file handle closed on every path.
struct OwnedFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OwnedFile() = default;
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    ~OwnedFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// What a file's first bytes say about it.
struct Facts {
    OwnedFile file;  // open from the examination to the end of the loading
    picture_bytes::Kind kind = picture_bytes::Kind::None;
    int orientation = 1;
    bool sized = false;  // whether its header gave its size
    unsigned long width = 0, height = 0;
    bool cutShort = false;  // a JPEG whose markers end before its frame header
    bool placed = false;  // a GIF whose first frame's place on its screen is known
    picture_bytes::GifLayout layout;
    bool bmp = false;  // a BMP whose header gives its layout
    picture_bytes::BmpLayout stored;
};

unsigned long ReadBigEndian32(const std::string& bytes) {
    const unsigned char* at = Bytes(bytes);
    return static_cast<unsigned long>(at[0]) << 24 | static_cast<unsigned long>(at[1]) << 16 | at[2] << 8 | at[3];
}

// Whether every critical chunk of a PNG up to its end chunk is whole and holds its checksum. libpng
// (and so Linux) refuses a file whose image data fails it; Wine's decoder would show the file.
bool PngChecksumsHold(HANDLE file) {
    for (unsigned long long at = 8;;) {
        std::string header = ReadHead(file, at, 8);
        if (header.size() != 8) return false;
        const unsigned long size = ReadBigEndian32(header);
        if (size > 0x7FFFFFFFUL) return false;
        if (picture_bytes::CriticalChunk(Bytes(header) + 4)) {
            unsigned long crc = picture_bytes::Crc32(0, Bytes(header) + 4, 4);
            for (unsigned long done = 0; done < size;) {
                DWORD want = size - done < PIECE_BYTES ? static_cast<DWORD>(size - done) : PIECE_BYTES;
                std::string piece = ReadHead(file, at + 8 + done, want);
                if (piece.size() != want) return false;
                crc = picture_bytes::Crc32(crc, Bytes(piece), want);
                done += want;
            }
            std::string stored = ReadHead(file, at + 8 + size, 4);
            if (stored.size() != 4 || ReadBigEndian32(stored) != crc) return false;
        }
        if (header.compare(4, 4, "IEND") == 0) return true;
        at += 12ULL + size;
    }
}

// What the file's first bytes say: its kind, its size where its header gives it (a PNG's, a GIF's,
// a JPEG's within its first bytes; the other decoders give it before they decode), and for a
// photo its orientation, for a GIF its first frame's place, for a BMP its layout. Besides the first
// 4 KiB only a JPEG's or GIF's first 128 KiB and a TIFF's first directory are read. False for a
// file that is no picture on a disk.
bool Examine(const std::wstring& path, Facts& facts) {
    using namespace picture_bytes;
    HANDLE file = facts.file.handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A pipe or a device would block the reads or never end: only a file on a disk is a picture.
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK) return false;
    std::string head = ReadHead(file, 0, HEAD_BYTES);
    facts.kind = Sniff(Bytes(head), head.size());
    bool bigEndian = false;
    unsigned long directory = 0;
    if (facts.kind == Kind::Jpeg || facts.kind == Kind::Gif) head = ReadHead(file, 0, LONG_HEAD_BYTES);
    if (facts.kind == Kind::Jpeg) {
        facts.orientation = JpegOrientation(Bytes(head), head.size());
        // A JPEG whose markers end or break before its frame header has no picture.
        JpegWalk walk = WalkJpeg(Bytes(head), head.size(), facts.width, facts.height);
        facts.sized = walk == JpegWalk::Sized;
        facts.cutShort = walk == JpegWalk::Unsized;
    } else if (facts.kind == Kind::Tiff && TiffHeader(Bytes(head), head.size(), bigEndian, directory)) {
        std::string ifd = ReadHead(file, directory, TIFF_DIRECTORY_BYTES);
        facts.orientation = DirectoryOrientation(Bytes(ifd), ifd.size(), bigEndian);
    } else {
        facts.sized = HeaderSize(facts.kind, Bytes(head), head.size(), facts.width, facts.height);
    }
    facts.placed = facts.kind == Kind::Gif && GifFrameLayout(Bytes(head), head.size(), facts.layout);
    facts.bmp = facts.kind == Kind::Bmp && ReadBmpLayout(Bytes(head), head.size(), facts.stored);
    return facts.kind != Kind::None;
}

// Stores row y of the file's picture, BGRA, in the DIB section where the upright picture has it,
// composited over white; width and height are the picture's as the file holds it.
void StoreUpright(const unsigned char* from, long y, long width, long height, int orientation, Picture& picture) {
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    picture_bytes::Upright(orientation, width, height, 0, y, x0, y0);
    picture_bytes::Upright(orientation, width, height, 1, y, x1, y1);
    // Along a row, each next pixel goes one step in x or in y of the upright picture.
    ptrdiff_t step = (x1 - x0) * 4 + (y1 - y0) * static_cast<ptrdiff_t>(picture.stride);
    unsigned char* to = picture.bits + y0 * picture.stride + x0 * 4;
    for (long x = 0; x < width; ++x, from += 4, to += step) CompositeOverWhite(from, to);
}

// The frame to show: the largest of an icon's (the first of equals), the first of anything else.
bool ChooseFrame(IWICBitmapDecoder* decoder, Com<IWICBitmapFrameDecode>& frame) {
    GUID container = {};
    UINT count = 0;
    if (FAILED(decoder->GetFrameCount(&count)) || count == 0) return false;
    if (FAILED(decoder->GetContainerFormat(&container)) || container != WIC_CONTAINER_ICO || count == 1)
        return SUCCEEDED(decoder->GetFrame(0, frame.Out()));
    unsigned long long bestArea = 0;
    UINT best = count;
    for (UINT index = 0; index < count; ++index) {
        Com<IWICBitmapFrameDecode> candidate;
        UINT width = 0, height = 0;
        if (FAILED(decoder->GetFrame(index, candidate.Out())) || FAILED(candidate->GetSize(&width, &height)))
            continue;
        unsigned long long area = static_cast<unsigned long long>(width) * height;
        if (area > bestArea) {
            bestArea = area;
            best = index;
        }
    }
    return best < count && SUCCEEDED(decoder->GetFrame(best, frame.Out()));
}

// Where a frame's rows go in the picture: turned upright by the orientation, or placed at (left,
// top) and cut to the picture.
struct Placement {
    int orientation = 1;
    unsigned long left = 0, top = 0;
};

// The frame decoded straight into the picture as 32-bit BGRA, a band of rows at a time, each
// composited over white as it comes, so that besides the decoder's own copy no second picture is
// held. A frame shown as it lies is decoded into its place (the part of it that lies on the
// picture); one to be turned upright goes through one band of rows.
bool DecodeFrame(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, UINT width, UINT height,
                 const Placement& place, Picture& picture) {
    Com<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(frame, WIC_FORMAT_BGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return false;
    const bool upright = place.orientation == 1;
    const UINT pictureWidth = static_cast<UINT>(picture.width), pictureHeight = static_cast<UINT>(picture.height);
    if (upright && (place.left >= pictureWidth || place.top >= pictureHeight)) return true;
    // The columns and rows decoded: those that lie on the picture.
    const UINT columns = upright && width > pictureWidth - place.left ? pictureWidth - place.left : width;
    const UINT lines = upright && height > pictureHeight - place.top ? pictureHeight - place.top : height;
    const UINT stride = upright ? static_cast<UINT>(picture.stride) : width * 4;
    size_t fit = BAND_BYTES / stride;
    UINT rows = fit < 1 ? 1 : fit > lines ? lines : static_cast<UINT>(fit);
    std::vector<unsigned char> band(upright ? 0 : static_cast<size_t>(stride) * rows);
    for (UINT top = 0; top < lines; top += rows) {
        UINT count = lines - top < rows ? lines - top : rows;
        unsigned char* into =
            upright ? picture.bits + (place.top + top) * picture.stride + place.left * 4 : band.data();
        WICRect rect = {0, static_cast<INT>(top), static_cast<INT>(columns), static_cast<INT>(count)};
        if (FAILED(converter->CopyPixels(&rect, stride, stride * (count - 1) + columns * 4, into))) return false;
        for (UINT row = 0; row < count; ++row) {
            unsigned char* pixels = into + static_cast<size_t>(row) * stride;
            if (!upright) {
                StoreUpright(pixels, top + row, width, height, place.orientation, picture);
                continue;
            }
            for (unsigned char* end = pixels + columns * 4; pixels != end; pixels += 4) CompositeOverWhite(pixels, pixels);
        }
    }
    return true;
}

// The picture that a GIF's first frame of width x height makes on its screen: the screen's size
// and the frame's place on it, where the decoder hands out the frame alone.
void PlaceOnScreen(const Facts& facts, UINT width, UINT height, UINT& pictureWidth, UINT& pictureHeight,
                   Placement& place) {
    const picture_bytes::GifLayout& layout = facts.layout;
    pictureWidth = width;
    pictureHeight = height;
    if (!facts.placed || layout.width != width || layout.height != height || layout.screenWidth == 0 ||
        layout.screenHeight == 0)
        return;
    pictureWidth = static_cast<UINT>(layout.screenWidth);
    pictureHeight = static_cast<UINT>(layout.screenHeight);
    place.left = layout.left;
    place.top = layout.top;
}

// The byte of each 32-bit pixel that a BMP's header names its alpha, for a picture of width x
// height; -1 for none.
int AlphaByteOf(const Facts& facts, unsigned long width, unsigned long height) {
    return facts.bmp && facts.stored.width == width && facts.stored.height == height
               ? picture_bytes::AlphaByte(facts.stored)
               : -1;
}

// Sets the alpha of the count BGRA rows from top of a BMP to each pixel's byte alphaByte, read
// from the file's rows (which lie together, the last first where it is stored bottom up).
bool TakeAlpha(const Facts& facts, int alphaByte, unsigned char* rows, size_t stride, UINT top, UINT count) {
    const picture_bytes::BmpLayout& bmp = facts.stored;
    const unsigned long long first = bmp.bottomUp ? bmp.height - top - count : top;
    const DWORD bytes = static_cast<DWORD>(bmp.stride * count);
    std::string stored = ReadHead(facts.file.handle, bmp.pixelsAt + first * bmp.stride, bytes);
    if (stored.size() != bytes) return false;
    for (UINT row = 0; row < count; ++row) {
        const unsigned char* from = Bytes(stored) + (bmp.bottomUp ? count - 1 - row : row) * bmp.stride + alphaByte;
        unsigned char* to = rows + row * stride + 3;
        for (unsigned long x = 0; x < bmp.width; ++x, from += 4, to += 4) *to = *from;
    }
    return true;
}

// How WIC answered: with a picture, by refusing the file, or not at all (it is not installed, or
// none of its decoders takes the file), which leaves the file to the OLE loader.
enum class Wic { Shown, Refused, Unanswered };

Wic DecodeWithWic(const std::wstring& path, const Facts& facts, std::unique_ptr<Picture>& picture) {
    Com<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(WIC_FACTORY_CLASS, nullptr, CLSCTX_INPROC_SERVER, WIC_FACTORY_INTERFACE,
                                factory.OutVoid())))
        return Wic::Unanswered;
    Com<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder.Out())))
        return Wic::Unanswered;
    // From here WIC has taken the file: a size past the bound or a decoding that fails partway
    // (what it wrote so far is thrown away) refuses it.
    Com<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    if (!ChooseFrame(decoder.Get(), frame) || FAILED(frame->GetSize(&width, &height)) || !SaneSize(width, height))
        return Wic::Refused;
    // A decoder that knows the file but not its pixels' layout (Wine's, for some BMP bit fields),
    // or one that reports a BMP whose header names an alpha byte as 32-bit BGR without it, leaves
    // the file to the OLE loader, where the alpha is read from the file.
    GUID format = {};
    if (FAILED(frame->GetPixelFormat(&format)) || format == WIC_FORMAT_UNDEFINED ||
        (format == WIC_FORMAT_BGR && AlphaByteOf(facts, width, height) >= 0))
        return Wic::Unanswered;
    Placement place;
    place.orientation = facts.orientation;
    UINT pictureWidth = width, pictureHeight = height;
    if (facts.kind == picture_bytes::Kind::Gif) PlaceOnScreen(facts, width, height, pictureWidth, pictureHeight, place);
    bool swaps = picture_bytes::SwapsSides(place.orientation);
    picture = NewPicture(swaps ? pictureHeight : pictureWidth, swaps ? pictureWidth : pictureHeight);
    if (!picture) return Wic::Refused;
    // Where the frame leaves the screen bare, the screen is white, as a transparent pixel is.
    if (pictureWidth != width || pictureHeight != height)
        for (size_t at = 0; at < ByteCount(*picture); at += 4) std::memcpy(picture->bits + at, "\xff\xff\xff\0", 4);
    if (!DecodeFrame(factory.Get(), frame.Get(), width, height, place, *picture)) {
        picture.reset();
        return Wic::Refused;
    }
    return Wic::Shown;
}

// The file's bytes in a stream over movable global memory, as OleLoadPicture takes them.
bool FileStream(const std::wstring& path, Com<IStream>& stream, LONG& size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length = {};
    bool ok = GetFileSizeEx(file, &length) && length.QuadPart > 0 &&
              static_cast<unsigned long long>(length.QuadPart) <= MAX_OLE_FILE_BYTES;
    HGLOBAL memory = ok ? GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(length.QuadPart)) : nullptr;
    void* bytes = memory ? GlobalLock(memory) : nullptr;
    DWORD total = 0;
    while (bytes && total < length.QuadPart) {
        DWORD read = 0;
        if (!ReadFile(file, static_cast<char*>(bytes) + total, static_cast<DWORD>(length.QuadPart - total), &read,
                      nullptr) ||
            read == 0)
            break;
        total += read;
    }
    CloseHandle(file);
    if (bytes) GlobalUnlock(memory);
    if (!bytes || total != length.QuadPart || FAILED(CreateStreamOnHGlobal(memory, TRUE, stream.Out()))) {
        if (memory) GlobalFree(memory);
        return false;
    }
    size = static_cast<LONG>(total);
    return true;
}

int ScreenDpi(int axis) {
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, axis) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The picture's size in pixels: a bitmap's or an icon's own, a metafile's from its HIMETRIC
// extent at the screen's resolution.
bool OlePixelSize(IPicture* picture, OLE_XSIZE_HIMETRIC hmWidth, OLE_YSIZE_HIMETRIC hmHeight, long& width,
                  long& height) {
    SHORT type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    if (FAILED(picture->get_Type(&type)) || FAILED(picture->get_Handle(&handle))) return false;
    if (type == PICTYPE_BITMAP || type == PICTYPE_ICON) {
        // OLE_HANDLE holds 32 bits; 64-bit Windows sign-extends handles, as LongToHandle does.
        HGDIOBJ bitmap = reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(static_cast<LONG>(handle)));
        std::unique_ptr<IconBitmaps> icon;
        if (type == PICTYPE_ICON) {
            icon.reset(new IconBitmaps(reinterpret_cast<HICON>(bitmap)));
            bitmap = icon->info.hbmColor ? icon->info.hbmColor : icon->info.hbmMask;
        }
        BITMAP info = {};
        if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return false;
        width = info.bmWidth;
        // A monochrome icon's mask holds the AND and the XOR halves one above the other.
        height = icon && !icon->info.hbmColor ? info.bmHeight / 2 : info.bmHeight;
        return true;
    }
    if (type == PICTYPE_METAFILE || type == PICTYPE_ENHMETAFILE) {
        width = MulDiv(hmWidth, ScreenDpi(LOGPIXELSX), 2540);
        height = MulDiv(hmHeight, ScreenDpi(LOGPIXELSY), 2540);
        return true;
    }
    return false;
}

std::unique_ptr<Picture> DecodeWithOle(const std::wstring& path, const Facts& facts) {
    Com<IStream> stream;
    LONG size = 0;
    Com<IPicture> source;
    if (!FileStream(path, stream, size) ||
        FAILED(OleLoadPicture(stream.Get(), size, FALSE, PICTURE_INTERFACE, source.OutVoid())))
        return nullptr;
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    long width = 0, height = 0;
    if (FAILED(source->get_Width(&hmWidth)) || FAILED(source->get_Height(&hmHeight)) ||
        !OlePixelSize(source.Get(), hmWidth, hmHeight, width, height) || width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<Picture> picture = NewPicture(static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!picture) return nullptr;
    std::memset(picture->bits, 0xFF, ByteCount(*picture));
    MemoryDc dc(picture->bitmap);
    // HIMETRIC runs bottom to top: the source rectangle starts at the bottom edge, upwards.
    if (!dc.Get() ||
        FAILED(source->Render(dc.Get(), 0, 0, width, height, 0, hmHeight, hmWidth, -hmHeight, nullptr)))
        return nullptr;
    GdiFlush();
    // The loader draws no alpha: a BMP's, as its header's mask names it, is read from the file, a
    // band of rows at a time.
    const int alphaByte = AlphaByteOf(facts, width, height);
    const UINT BAND_ROWS = 64;
    for (UINT top = 0; top < static_cast<UINT>(height); top += BAND_ROWS) {
        const UINT count = height - top < BAND_ROWS ? height - top : BAND_ROWS;
        unsigned char* rows = picture->bits + top * picture->stride;
        if (alphaByte >= 0 && !TakeAlpha(facts, alphaByte, rows, picture->stride, top, count)) return nullptr;
        for (unsigned char *pixel = rows, *end = rows + count * picture->stride; pixel != end; pixel += 4)
            if (alphaByte >= 0)
                CompositeOverWhite(pixel, pixel);
            else
                pixel[3] = 0;
    }
    return picture;
}

}  // namespace

namespace platform {

Picture* LoadPicture(const std::string& name) {
    if (name.empty()) return nullptr;
    std::wstring path = FullPath(Wide(name));
    if (path.empty()) return nullptr;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    // A file that begins like none of the formats read, a JPEG with no frame header, one whose
    // header gives a size past the bound and a PNG that fails its checksums are refused here: the
    // decoders would read much more of it, a large one whole, before failing, or show a broken one.
    // A size refused is never handed to the other decoder either.
    Facts facts;
    if (!Examine(path, facts) || facts.cutShort || (facts.sized && !SaneSize(facts.width, facts.height)) ||
        (facts.kind == picture_bytes::Kind::Png && !PngChecksumsHold(facts.file.handle)))
        return nullptr;
    InitialiseCom();
    std::unique_ptr<Picture> picture;
    Wic answer = Wic::Unanswered;
    if (picture_bytes::ForWic(facts.kind)) answer = DecodeWithWic(path, facts, picture);
    if (answer == Wic::Unanswered && picture_bytes::ForOle(facts.kind)) picture = DecodeWithOle(path, facts);
    if (!picture) return nullptr;
    picture->next = std::move(loaded);
    loaded = std::move(picture);
    return loaded.get();
}

void GetPictureSize(const Picture* picture, int& width, int& height) {
    width = picture ? picture->width : 0;
    height = picture ? picture->height : 0;
}

}  // namespace platform

bool PaintPicture(HDC target, const platform::Picture* picture, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                  int sh) {
    if (!target || !picture || !picture->bitmap || dw == 0 || dh == 0 || sw == 0 || sh == 0) return false;
    MemoryDc source(picture->bitmap);
    if (!source.Get()) return false;
    // Nearest neighbour: every painted pixel is one of the picture's own, never a blend.
    int oldMode = SetStretchBltMode(target, COLORONCOLOR);
    BOOL painted = StretchBlt(target, dx, dy, dw, dh, source.Get(), sx, sy, sw, sh, SRCCOPY);
    if (oldMode) SetStretchBltMode(target, oldMode);
    return painted != FALSE;
}

void FreePictures() {
    loaded.reset();
    if (comInitialised) CoUninitialize();
    comInitialised = comTried = false;
}
