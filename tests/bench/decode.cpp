// The decode-only baseline: decodes the picture named on the command line as the program does,
// into a DIB section, with no window, and ends (exit code 0 when the decode succeeded).
#include <windows.h>

#include "wic_decode.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    if (FAILED(CoInitialize(nullptr))) return 3;
    bench::Decoded picture;
    bool ok = bench::DecodeFile(argv[1], picture);
    if (picture.bitmap) DeleteObject(picture.bitmap);
    CoUninitialize();
    return ok ? 0 : 1;
}
