// The window scale of the run, stored twips, and the fixture picture that shows where logical and
// device pixels are mixed up.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "harness.h"

namespace lx {

int Scale() {
    const char* scale = std::getenv("GDK_SCALE");
    return scale && std::atoi(scale) > 1 ? std::atoi(scale) : 1;
}

std::string Twips(int pixels) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", pixels * 15.0 / Scale());
    return text;
}

unsigned long FixturePixel(int x, int y) {
    if (x == 5 && y == 1) return 0x00FF00;
    return x < FIXTURE_WIDTH / 2 ? 0x8B0000 : 0xFFFFFF;
}

std::vector<unsigned long> StretchedFixture(int x, int y, int width, int height) {
    // The pixel's centre (x + 1/2) in picture pixels is (2x + 1) * FIXTURE_WIDTH / (2 * width).
    auto nearest = [](int at, int pictureSize, int size) {
        const int centre = (2 * at + 1) * pictureSize, step = 2 * size;
        std::vector<int> found = {std::min(centre / step, pictureSize - 1)};
        if (centre % step == 0 && centre / step > 0) found.push_back(centre / step - 1);
        return found;
    };
    std::vector<unsigned long> colours;
    for (int px : nearest(x, FIXTURE_WIDTH, width))
        for (int py : nearest(y, FIXTURE_HEIGHT, height)) colours.push_back(FixturePixel(px, py));
    return colours;
}

long StretchErrors(const Rect& client) {
    std::vector<unsigned long> shown = Pixels(client);
    if (shown.empty()) return 1;
    long wrong = 0;
    for (int y = 0; y < client.height; ++y)
        for (int x = 0; x < client.width; ++x) {
            const std::vector<unsigned long> due = StretchedFixture(x, y, client.width, client.height);
            if (std::find(due.begin(), due.end(), shown[static_cast<size_t>(y) * client.width + x]) == due.end())
                ++wrong;
        }
    return wrong;
}

}  // namespace lx
