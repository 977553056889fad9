// Pictures on Windows: the pictures loaded, the choice of decoder for a file, and stretch-painting.
// A file is handed to a decoder only when its first bytes allow it (picture_file_win.cpp); WIC
// decodes it where it is installed and reads its format, the OLE picture loader otherwise, and what
// WIC refuses the OLE loader is not asked again.
#include "platform/picture_win.h"
#include "platform/picture_load_win.h"
#include "platform/text_win.h"

#include <ole2.h>

namespace {

using picture_load::Picture;

std::unique_ptr<Picture> loaded;  // the latest picture loaded, and through it the earlier ones
bool comInitialised = false;
bool comTried = false;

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

}  // namespace

std::unique_ptr<Picture> picture_load::NewPicture(unsigned width, unsigned height) {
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
    return picture;
}

namespace platform {

Picture* LoadPicture(const std::string& name) {
    using namespace picture_load;
    if (name.empty()) return nullptr;
    std::wstring path = FullPath(Wide(name));
    if (path.empty()) return nullptr;
    Facts facts;
    if (!Examine(path, facts)) return nullptr;
    InitialiseCom();
    std::unique_ptr<Picture> picture;
    Wic answer = Wic::Unanswered;
    if (picture_bytes::ForWic(facts.kind)) answer = DecodeWithWic(path, facts, picture);
    if (answer == Wic::Unanswered && picture_bytes::ForOle(facts.kind)) picture = DecodeWithOle(facts);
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
    picture_load::MemoryDc source(picture->bitmap);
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
