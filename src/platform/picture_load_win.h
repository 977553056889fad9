// What the Windows picture loader's files share: the picture a decoder fills, what a file's first
// bytes say (picture_file_win.cpp), and the two decoders (picture_wic_win.cpp, picture_ole_win.cpp).
#ifndef LUNOXA_PICTURE_LOAD_WIN_H
#define LUNOXA_PICTURE_LOAD_WIN_H

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/picture_bytes.h"
#include "platform/platform.h"

namespace platform {
// A decoded picture: a DIB section of width x height 0x00RRGGBB pixels, rows top to bottom, each
// row width * 4 bytes long. It is 32-bit, as the window's back buffer is: GDI stretches a picture
// of another format by converting all of it first, on every paint.
struct Picture {
    std::unique_ptr<Picture> next;  // the picture loaded before this one
    HBITMAP bitmap = nullptr;
    unsigned char* bits = nullptr;
    int width = 0;
    int height = 0;
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() {
        if (bitmap) DeleteObject(bitmap);
    }
};
}  // namespace platform

namespace picture_load {

using platform::Picture;

// The largest picture accepted: its 32-bit pixels must fit in a signed 32-bit byte count, which
// also keeps every stride and size that GDI and WIC take within their types.
const unsigned long long MAX_PICTURE_BYTES = 0x7FFFFFFFULL;

inline bool SaneSize(unsigned long long width, unsigned long long height) {
    return width > 0 && height > 0 && width * height * 4 <= MAX_PICTURE_BYTES;
}

// A new picture holding an uninitialised width x height 32-bit top-down DIB section; null for a
// size past the bound, or when there is no memory for it.
std::unique_ptr<Picture> NewPicture(unsigned width, unsigned height);

inline size_t RowBytes(const Picture& picture) { return static_cast<size_t>(picture.width) * 4; }
inline size_t ByteCount(const Picture& picture) { return RowBytes(picture) * static_cast<size_t>(picture.height); }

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

// Up to size of the file's bytes from offset, read into into; how many were read, fewer at the
// file's end or where reading fails.
DWORD ReadAt(HANDLE file, unsigned long long offset, void* into, DWORD size);

// What a file's first bytes say about it, for the decoders. The layouts stay all 0 where the file
// gives none, and then match no decoded frame.
struct Facts {
    OwnedFile file;  // open from the examination to the end of the loading
    picture_bytes::Kind kind = picture_bytes::Kind::None;
    int orientation = 1;
    unsigned iconImage = 0;        // an icon's largest image
    picture_bytes::GifLayout gif;  // a GIF's screen and its first frame's place on it
    picture_bytes::BmpLayout bmp;  // a BMP's stored rows and alpha mask
};

// Opens the file and reads what its first bytes say. False for a file that is no picture on a
// disk, and for one refused before any decoder sees it (see picture_file_win.cpp).
bool Examine(const std::wstring& path, Facts& facts);

// The byte of each 32-bit pixel that a BMP's header names its alpha, for a decoded picture of
// width x height; -1 for none.
int AlphaByteOf(const Facts& facts, unsigned long width, unsigned long height);

// How WIC answered: with a picture, by refusing the file, or not at all (it is not installed, or
// none of its decoders takes the file), which leaves the file to the OLE loader.
enum class Wic { Shown, Refused, Unanswered };

Wic DecodeWithWic(const std::wstring& path, const Facts& facts, std::unique_ptr<Picture>& picture);

// The file examined, drawn by the OLE picture loader; null where it fails.
std::unique_ptr<Picture> DecodeWithOle(const Facts& facts);

}  // namespace picture_load

#endif
