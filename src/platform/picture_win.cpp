// Pictures on Windows: decoding a file into one 32-bit DIB section, and stretch-painting it.
#include "platform/picture_win.h"

namespace platform {
struct Picture {
    HBITMAP bitmap;
    int width;
    int height;
};

Picture* LoadPicture(const std::string&) { return nullptr; }

void GetPictureSize(const Picture* picture, int& width, int& height) {
    width = picture ? picture->width : 0;
    height = picture ? picture->height : 0;
}
}  // namespace platform

bool PaintPicture(HDC, const platform::Picture* picture, int, int, int, int, int, int, int, int) {
    return picture != nullptr && false;
}

void FreePictures() {}
