// The OLE picture loader, where WIC is not installed or leaves a file: the file drawn over white
// into a 32-bit picture, a BMP's alpha (which the loader does not draw) taken from the file's bytes.
#include "platform/picture_load_win.h"

#include <ole2.h>
#include <olectl.h>

#include <cstring>

namespace picture_load {

namespace {

const IID PICTURE_INTERFACE = {0x7bf80980, 0xbf32, 0x101a, {0x8b, 0xbb, 0x00, 0xaa, 0x00, 0x30, 0x0c, 0xab}};

// The OLE loader reads from a copy of the whole file in memory, and takes its size as a LONG.
const unsigned long long MAX_OLE_FILE_BYTES = 0x7FFFFFFFULL;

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

// The file's bytes in a stream over movable global memory, as OleLoadPicture takes them; the
// stream frees the memory.
bool FileStream(HANDLE file, Com<IStream>& stream, HGLOBAL& memory, LONG& size) {
    LARGE_INTEGER length = {};
    if (!GetFileSizeEx(file, &length) || length.QuadPart <= 0 ||
        static_cast<unsigned long long>(length.QuadPart) > MAX_OLE_FILE_BYTES)
        return false;
    size = static_cast<LONG>(length.QuadPart);
    memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size));
    void* bytes = memory ? GlobalLock(memory) : nullptr;
    const bool read = bytes && ReadAt(file, 0, bytes, static_cast<DWORD>(size)) == static_cast<DWORD>(size);
    if (bytes) GlobalUnlock(memory);
    if (!read || FAILED(CreateStreamOnHGlobal(memory, TRUE, stream.Out()))) {
        if (memory) GlobalFree(memory);
        return false;
    }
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

// Composites the picture a BMP's rows make over white, each pixel's alpha its stored pixel's byte
// alphaByte, read from the file's size bytes in memory; false when its rows end past the file.
bool TakeAlpha(const picture_bytes::BmpLayout& bmp, int alphaByte, const unsigned char* file, LONG size,
               Picture& picture) {
    if (bmp.pixelsAt + bmp.stride * bmp.height > static_cast<unsigned long long>(size)) return false;
    for (unsigned long y = 0; y < bmp.height; ++y) {
        const unsigned char* from =
            file + bmp.pixelsAt + (bmp.bottomUp ? bmp.height - 1 - y : y) * bmp.stride + alphaByte;
        unsigned char* to = picture.bits + y * RowBytes(picture);
        for (unsigned long x = 0; x < bmp.width; ++x, from += 4, to += 4) {
            to[3] = *from;
            CompositeOverWhite(to, to);
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<Picture> DecodeWithOle(const Facts& facts) {
    Com<IStream> stream;
    HGLOBAL memory = nullptr;
    LONG size = 0;
    Com<IPicture> source;
    if (!FileStream(facts.file.handle, stream, memory, size) ||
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
    // The loader draws no alpha: a BMP's, as its header's mask names it, is taken from the copy of
    // the file that the stream holds.
    const int alphaByte = AlphaByteOf(facts, width, height);
    if (alphaByte < 0) {
        for (size_t at = 3; at < ByteCount(*picture); at += 4) picture->bits[at] = 0;
        return picture;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(GlobalLock(memory));
    const bool taken = bytes && TakeAlpha(facts.bmp, alphaByte, bytes, size, *picture);
    if (bytes) GlobalUnlock(memory);
    if (!taken) return nullptr;
    return picture;
}

}  // namespace picture_load
