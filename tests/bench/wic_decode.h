// The benchmark's decode-only baseline, shared by decode.exe and the driver: WIC reached through
// CoCreateInstance, converted to 32bppBGRA, copied into a top-down 32-bit DIB section.
#ifndef LUNOXA_BENCH_WIC_DECODE_H
#define LUNOXA_BENCH_WIC_DECODE_H

#include <windows.h>
#include <wincodec.h>

namespace bench {

// A decoded picture: its DIB section and pixels (0x00RRGGBB, rows top to bottom).
struct Decoded {
    HBITMAP bitmap = nullptr;
    unsigned* bits = nullptr;
    int width = 0;
    int height = 0;
};

// Spelled out, as the program does, so that nothing links windowscodecs.dll.
inline const CLSID& WicFactoryClass() {
    static const CLSID id = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
    return id;
}
inline const IID& WicFactoryInterface() {
    static const IID id = {0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
    return id;
}
inline const GUID& WicFormatBgra() {
    static const GUID id = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};
    return id;
}

// Decodes the file's first frame; false (and nothing held) when any step fails. COM must be
// initialised on the calling thread.
inline bool DecodeFile(const wchar_t* path, Decoded& out) {
    out = Decoded();
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    bool ok = SUCCEEDED(CoCreateInstance(WicFactoryClass(), nullptr, CLSCTX_INPROC_SERVER, WicFactoryInterface(),
                                         reinterpret_cast<void**>(&factory)));
    ok = ok && SUCCEEDED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ,
                                                            WICDecodeMetadataCacheOnDemand, &decoder));
    ok = ok && SUCCEEDED(decoder->GetFrame(0, &frame));
    UINT width = 0, height = 0;
    ok = ok && SUCCEEDED(frame->GetSize(&width, &height)) && width > 0 && height > 0;
    ok = ok && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
         SUCCEEDED(converter->Initialize(frame, WicFormatBgra(), WICBitmapDitherTypeNone, nullptr, 0.0,
                                         WICBitmapPaletteTypeCustom));
    if (ok) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = static_cast<LONG>(width);
        info.bmiHeader.biHeight = -static_cast<LONG>(height);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        out.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ok = out.bitmap && bits &&
             SUCCEEDED(converter->CopyPixels(nullptr, width * 4, width * height * 4, static_cast<BYTE*>(bits)));
        if (ok) {
            out.bits = static_cast<unsigned*>(bits);
            out.width = static_cast<int>(width);
            out.height = static_cast<int>(height);
        } else if (out.bitmap) {
            DeleteObject(out.bitmap);
            out.bitmap = nullptr;
        }
    }
    if (converter) converter->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    if (factory) factory->Release();
    return ok;
}

}  // namespace bench

#endif
