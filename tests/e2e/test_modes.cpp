// The transparency modes and always on top, as the screen and the window's attributes show them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "harness.h"

using namespace e2e;

namespace {

// Checks the colour-key and alpha modes and the topmost state, both by the window's attributes
// and, for the modes, by the colours captured from the screen. The blending tests put up a red
// backdrop before the program starts, so that whatever shows through has a known colour. Starting
// state comes from the settings file written into the test's folder, and later changes are made
// through menu items 1 (white key), 2 (half) and 3 (front). The program reacts in its own process,
// so most results are polled for with WaitUntil.
const COLORREF BACKDROP = RGB(200, 0, 0);
// The same red in the byte order of captured pixels: a COLORREF keeps red in its lowest byte
// (0x0000C8), a captured pixel in its highest (0xC80000).
const unsigned BACKDROP_PIXEL = 0xC80000;

// Whether every pixel of the client area is within tolerance of the expected colour.
bool ClientShows(HWND window, unsigned expected, int tolerance, Capture& shot) {
    // Filled in before any check, so that a caller whose wait fails still has the last screen to
    // save as evidence.
    shot = CaptureScreen(ClientOnScreen(window));
    // Without this an empty capture would pass, as the loop would find no wrong pixel.
    if (shot.pixels.empty()) return false;
    // Each channel is compared by itself: with tolerance 3, 0xF1 accepts 0xEE to 0xF4.
    for (unsigned pixel : shot.pixels)
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) >
                tolerance)
                return false;
    return true;
}

bool Topmost(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

TEST(Modes, WhiteKeyLetsTheBackdropThroughTheWhiteClientArea) {
    Backdrop backdrop(BACKDROP);
    App app = Start(PrepareFolder());
    ASSERT_TRUE(app.window);
    EXPECT_TRUE(GetWindowLongW(app.window, GWL_EXSTYLE) & WS_EX_LAYERED);
    Layered layered = LayeredOf(app.window);
    // Equality rather than a bit test: the alpha flag must not be set along with the colour key.
    EXPECT_EQ(layered.flags, static_cast<DWORD>(LWA_COLORKEY));
    EXPECT_EQ(layered.key, RGB(255, 255, 255));
    Capture shot;
    // Tolerance 0, because a keyed pixel is left out entirely and not blended.
    bool through = WaitUntil([&] { return ClientShows(app.window, BACKDROP_PIXEL, 0, shot); });
    if (!through) SaveEvidence(shot, L"client");
    EXPECT_TRUE(through);
    Finish(app);
}

// A 24-bit BMP of one row of pixels, left to right.
bool WriteStripes(const std::wstring& path, const std::vector<unsigned>& colours) {
    const int width = static_cast<int>(colours.size());
    // BMP rows are padded to a multiple of four bytes: five pixels take 15 bytes, stored as 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = 1;
    info.biPlanes = 1;
    info.biBitCount = 24;
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, at 14 + 40 = 54; five pixels make a file of 70
    // bytes.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + rowBytes;
    std::string row(static_cast<size_t>(rowBytes), '\0');
    for (int x = 0; x < width; ++x) {
        // A 24-bit BMP stores blue, green, red, which is the colour value's bytes from the lowest
        // up.
        row[x * 3] = static_cast<char>(colours[x] & 0xFF);
        row[x * 3 + 1] = static_cast<char>((colours[x] >> 8) & 0xFF);
        row[x * 3 + 2] = static_cast<char>((colours[x] >> 16) & 0xFF);
    }
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    return WriteBytes(path, bytes + row);
}

TEST(Modes, WhiteKeyHidesOnlyPureWhite) {
    // Pure white, then white lowered by one in red, green and blue in turn, then black: only the
    // first may vanish.
    const std::vector<unsigned> stripes = {0xFFFFFF, 0xFEFFFF, 0xFFFEFF, 0xFFFFFE, 0x000000};
    Backdrop backdrop(BACKDROP);
    std::wstring folder = PrepareFolder();
    ASSERT_TRUE(WriteStripes(folder + L"\\stripes.bmp", stripes));
    ASSERT_TRUE(WriteBytes(folder + L"\\Lunoxa.ini", "[Picture]\r\nFileName=" + Utf8(folder) + "\\stripes.bmp\r\n"));
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    RECT client = ClientOnScreen(app.window);
    const int stripeWidth = (client.right - client.left) / static_cast<int>(stripes.size());
    const int y = (client.top + client.bottom) / 2;
    Capture shot;
    bool shown = WaitUntil([&] {
        shot = CaptureScreen(client);
        for (size_t i = 0; i < stripes.size(); ++i) {
            unsigned expected = stripes[i] == 0xFFFFFF ? BACKDROP_PIXEL : stripes[i];
            // The middle of the stripe, away from its edges: in a client area 500 wide the samples
            // are at 50, 150, 250, 350 and 450.
            int x = static_cast<int>(i) * stripeWidth + stripeWidth / 2;
            // The capture starts at the client area's corner; x is already relative to it, y is a
            // screen coordinate.
            if (shot.At(x, y - client.top) != expected) return false;
        }
        return true;
    });
    if (!shown) SaveEvidence(shot, L"stripes");
    EXPECT_TRUE(shown);
    Finish(app);
}

TEST(Modes, HalfBlendsTheWholeWindowAtTheFileRate) {
    Backdrop backdrop(BACKDROP);
    App app = Start(PrepareFolder("[Window]\r\nRate=75\r\n"));
    ASSERT_TRUE(app.window);
    ASSERT_TRUE(ChooseMenuItem(app, 2));
    ASSERT_TRUE(WaitUntil([&] { return LayeredOf(app.window).flags == LWA_ALPHA; }));
    // 75 % of 255 is 191.25.
    EXPECT_EQ(LayeredOf(app.window).alpha, 191);
    // White at 191/255 over the backdrop (200, 0, 0): 255 x 0.749 + 200 x 0.251 = 241, and 191.
    Capture shot;
    bool blended = WaitUntil([&] { return ClientShows(app.window, 0xF1BFBF, 3, shot); });
    if (!blended) SaveEvidence(shot, L"client");
    EXPECT_TRUE(blended);

    // Back to white key: the colour key again, the backdrop shows through unblended.
    ASSERT_TRUE(ChooseMenuItem(app, 1));
    ASSERT_TRUE(WaitUntil([&] { return LayeredOf(app.window).flags == LWA_COLORKEY; }));
    EXPECT_TRUE(WaitUntil([&] { return ClientShows(app.window, BACKDROP_PIXEL, 0, shot); }));
    Finish(app);
}

TEST(Modes, RateEditedWhileRunningTakesEffectAtTheNextChoice) {
    std::wstring folder = PrepareFolder("[Window]\r\nHalf=True\r\nRate=10\r\n");
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    // 10 % of 255 is 25.5, expected as 26.
    EXPECT_EQ(LayeredOf(app.window).alpha, 26);
    // The expected values fit halves rounded to the even number: 30 % is 76.5 and gives 76. A rate
    // of 4 does not give the 10 that 4 % would, but 128, the same as 50 % (127.5).
    const struct {
        const char* rate;
        BYTE alpha;
    } cases[] = {{"100", 255}, {"4", 128}, {"30%", 76}};
    for (const auto& c : cases) {
        WritePrivateProfileStringA("Window", "Rate", c.rate, Utf8(folder + L"\\Lunoxa.ini").c_str());
        // Half mode is already on; choosing it again is what has to bring in the edited rate.
        ASSERT_TRUE(ChooseMenuItem(app, 2));
        EXPECT_TRUE(WaitUntil([&] { return LayeredOf(app.window).alpha == c.alpha; })) << c.rate;
        // The window must stay layered even at alpha 255, where it is fully opaque.
        EXPECT_TRUE(GetWindowLongW(app.window, GWL_EXSTYLE) & WS_EX_LAYERED) << c.rate;
    }
    Finish(app);
}

TEST(Front, TogglesTheTopmostBandKeepingPlaceAndSize) {
    App app = Start(PrepareFolder());
    ASSERT_TRUE(app.window);
    // Compared after switching on and again after switching off, so a change of stacking order
    // that also moved or resized the window is caught.
    RECT before = FrameOf(app.window);
    EXPECT_FALSE(Topmost(app.window));
    ASSERT_TRUE(ChooseMenuItem(app, 3));
    EXPECT_TRUE(WaitUntil([&] { return Topmost(app.window); }));
    RECT on = FrameOf(app.window);
    EXPECT_TRUE(EqualRect(&before, &on));

    // Either mode keeps it on top.
    ASSERT_TRUE(ChooseMenuItem(app, 2));
    ASSERT_TRUE(ChooseMenuItem(app, 1));
    EXPECT_TRUE(Topmost(app.window));

    ASSERT_TRUE(ChooseMenuItem(app, 3));
    EXPECT_TRUE(WaitUntil([&] { return !Topmost(app.window); }));
    RECT after = FrameOf(app.window);
    EXPECT_TRUE(EqualRect(&before, &after)) << after.left << "," << after.top << " " << after.right << ","
                                            << after.bottom;
    Finish(app);
}

TEST(Front, RestoredAtStartShowsTheWindowOnTop) {
    App app = Start(PrepareFolder("[Window]\r\nFront=True\r\n"));
    ASSERT_TRUE(app.window);
    // Checked without waiting or choosing a menu item: the window must be on top by the time Start
    // returns it.
    EXPECT_TRUE(Topmost(app.window));
    EXPECT_TRUE(IsWindowVisible(app.window));
    Finish(app);
}

}  // namespace
