// Fuzz target for a picture file's first bytes (picture_bytes): any bytes are read within their
// bounds, the kind is one both decoders agree to or none, every orientation lies in 1 to 8, whose
// transform keeps each pixel inside the upright picture, and the layouts and icon images the
// headers give are within their ranges.
#include <cstddef>
#include <cstdint>

#include "check.h"
#include "platform/picture_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace picture_bytes;
    Kind kind = Sniff(data, size);
    fuzz::Check(kind == Kind::None || ForWic(kind) || ForOle(kind), "a kind no decoder takes");
    int orientation = JpegOrientation(data, size);
    fuzz::Check(orientation >= 1 && orientation <= 8, "JPEG orientation out of range");
    bool bigEndian = false;
    unsigned long directory = 0;
    if (TiffHeader(data, size, bigEndian, directory) && directory < size) {
        int tiff = DirectoryOrientation(data + directory, size - directory, bigEndian);
        fuzz::Check(tiff >= 1 && tiff <= 8, "TIFF orientation out of range");
    }
    unsigned long sizeWidth = 0, sizeHeight = 0;
    HeaderSize(kind, data, size, sizeWidth, sizeHeight);
    WalkJpeg(data, size, sizeWidth, sizeHeight);
    GifLayout layout;
    GifFrameLayout(data, size, layout);
    BmpLayout bmp;
    if (ReadBmpLayout(data, size, bmp)) {
        fuzz::Check(bmp.stride * 8 >= static_cast<unsigned long long>(bmp.width) * bmp.bitCount, "BMP rows too short");
        fuzz::Check(AlphaByte(bmp) >= -1 && AlphaByte(bmp) <= 3, "alpha byte out of range");
    }
    IconImage icon;
    if (LargestIcon(data, size, icon))
        fuzz::Check(icon.width >= 1 && icon.width <= 256 && icon.height >= 1 && icon.height <= 256, "icon size");
    JpegEnd end;
    FollowJpeg(end, data, size);
    Crc32(0, data, size);
    const long width = 5, height = 3;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            long toX = -1, toY = -1;
            Upright(orientation, width, height, x, y, toX, toY);
            long uprightWidth = SwapsSides(orientation) ? height : width;
            long uprightHeight = SwapsSides(orientation) ? width : height;
            fuzz::Check(toX >= 0 && toX < uprightWidth && toY >= 0 && toY < uprightHeight, "pixel outside");
        }
    return 0;
}
