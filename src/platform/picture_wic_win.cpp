// The WIC decoder: a file's frame (an icon's largest image, a GIF's first frame placed on its
// screen) decoded into a 32-bit picture, turned upright as its EXIF orientation says.
#include "platform/picture_load_win.h"

#include <wincodec.h>

#include <cstring>
#include <vector>

namespace picture_load {

namespace {

// WIC is reached through COM alone, so that the program imports no windowscodecs.dll and still
// starts where WIC is not installed; its identifiers are spelled out here for the same reason.
const CLSID WIC_FACTORY_CLASS = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
const IID WIC_FACTORY_INTERFACE = {0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
const GUID WIC_FORMAT_BGRA = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};
const GUID WIC_FORMAT_BGR = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0e}};
const GUID WIC_FORMAT_UNDEFINED = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x00}};

// The rows of 32-bit pixels decoded at a time are at most this many bytes (at least one row).
const size_t BAND_BYTES = 4 << 20;

// Stores row y of the file's picture, BGRA, in the DIB section where the upright picture has it,
// composited over white; width and height are the picture's as the file holds it.
void StoreUpright(const unsigned char* from, long y, long width, long height, int orientation, Picture& picture) {
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    picture_bytes::Upright(orientation, width, height, 0, y, x0, y0);
    picture_bytes::Upright(orientation, width, height, 1, y, x1, y1);
    // Along a row, each next pixel goes one step in x or in y of the upright picture.
    ptrdiff_t step = (x1 - x0) * 4 + (y1 - y0) * static_cast<ptrdiff_t>(RowBytes(picture));
    unsigned char* to = picture.bits + y0 * RowBytes(picture) + x0 * 4;
    for (long x = 0; x < width; ++x, from += 4, to += step) CompositeOverWhite(from, to);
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
    const UINT stride = upright ? static_cast<UINT>(RowBytes(picture)) : width * 4;
    size_t fit = BAND_BYTES / stride;
    UINT rows = fit < 1 ? 1 : fit > lines ? lines : static_cast<UINT>(fit);
    std::vector<unsigned char> band(upright ? 0 : static_cast<size_t>(stride) * rows);
    for (UINT top = 0; top < lines; top += rows) {
        UINT count = lines - top < rows ? lines - top : rows;
        unsigned char* into =
            upright ? picture.bits + (place.top + top) * RowBytes(picture) + place.left * 4 : band.data();
        WICRect rect = {0, static_cast<INT>(top), static_cast<INT>(columns), static_cast<INT>(count)};
        if (FAILED(converter->CopyPixels(&rect, stride, stride * (count - 1) + columns * 4, into))) return false;
        for (UINT row = 0; row < count; ++row) {
            unsigned char* pixels = into + static_cast<size_t>(row) * stride;
            if (!upright) {
                StoreUpright(pixels, top + row, width, height, place.orientation, picture);
                continue;
            }
            for (unsigned char* end = pixels + columns * 4; pixels != end; pixels += 4)
                CompositeOverWhite(pixels, pixels);
        }
    }
    return true;
}

// The picture that a GIF's first frame of width x height makes on its screen: the screen's size
// and the frame's place on it, where the decoder hands out the frame alone. A layout of another
// frame's size, or of no file's, leaves the frame as it is.
void PlaceOnScreen(const picture_bytes::GifLayout& layout, UINT width, UINT height, UINT& pictureWidth,
                   UINT& pictureHeight, Placement& place) {
    pictureWidth = width;
    pictureHeight = height;
    if (layout.width != width || layout.height != height || layout.screenWidth == 0 || layout.screenHeight == 0)
        return;
    pictureWidth = static_cast<UINT>(layout.screenWidth);
    pictureHeight = static_cast<UINT>(layout.screenHeight);
    place.left = layout.left;
    place.top = layout.top;
}

}  // namespace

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
    // (what it wrote so far is thrown away) refuses it. WIC's frames are an icon's images in the
    // order of its directory.
    Com<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    if (FAILED(decoder->GetFrame(facts.kind == picture_bytes::Kind::Icon ? facts.iconImage : 0, frame.Out())) ||
        FAILED(frame->GetSize(&width, &height)) || !SaneSize(width, height))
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
    PlaceOnScreen(facts.gif, width, height, pictureWidth, pictureHeight, place);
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

}  // namespace picture_load
