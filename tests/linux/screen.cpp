// What the screen shows: its pixels read back and compared, and screenshots kept as evidence of a
// failed check.
#include "harness.h"
// After GoogleTest, as the harness has it.
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace lx {

std::vector<unsigned long> Pixels(const Rect& r) {
    std::vector<unsigned long> pixels;
    // The rectangle has to lie within the screen, as X answers one that reaches outside with a
    // BadMatch error. Without an image the result is empty, which callers check for.
    XImage* image = XGetImage(Screen(), DefaultRootWindow(Screen()), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    // Row by row, so (x, y) is found at y * width + x; the mask drops whatever lies above the 24
    // colour bits.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

unsigned long PixelAt(int x, int y) {
    std::vector<unsigned long> one = Pixels({x, y, 1, 1});
    // One more than 0xFFFFFF, so a failed read equals no real colour.
    return one.empty() ? 0x1000000 : one[0];
}

int ColourDistance(unsigned long a, unsigned long b) {
    int most = 0;
    // Blue, green, then red: 0x8B0000 and 0x800205 differ by 5, 2 and 11, which gives 11.
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

void SaveEvidence(const std::string& what) {
    if (!Screen()) return;
    fs::path folder = WorkFolder() / "evidence";
    fs::create_directories(folder);
    int width = DisplayWidth(Screen(), DefaultScreen(Screen())),
        height = DisplayHeight(Screen(), DefaultScreen(Screen()));
    std::vector<unsigned long> pixels = Pixels({0, 0, width, height});
    // A failed read still writes a picture of the full size, all black. The same name used again
    // in one test replaces the earlier picture.
    WritePpm(folder / (TestName() + "-" + what + ".ppm"), width, height,
             [&](int x, int y) { return pixels.empty() ? 0 : pixels[static_cast<size_t>(y) * width + x]; });
}

}  // namespace lx
