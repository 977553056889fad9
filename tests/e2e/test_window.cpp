// The window as a user sees it: caption, frame, client size, icon and white background.
#include <gtest/gtest.h>

#include <cmath>

#include "harness.h"

using namespace e2e;

namespace {

// Reads the horizontal pixels per inch from the screen's device context; the client size test
// applies this one value to both width and height.
int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

TEST(Window, ShowsVersionedCaptionSizableFrameAndInitialClientSize) {
    App run = Start(PrepareFolder());
    ASSERT_TRUE(run.window);
    EXPECT_EQ(Utf8(TextOf(run.window)), "ぽぬ画像半透明化 Ver1.01");
    LONG style = GetWindowLongW(run.window, GWL_STYLE);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the masked value is compared whole; a
    // plain truth test would also pass for a window with just a border.
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(IsIconic(run.window) || IsZoomed(run.window));
    EXPECT_EQ(GetMenu(run.window), nullptr);  // no menu bar

    RECT client = {};
    GetClientRect(run.window, &client);
    // A twip is 1/1440 inch. At 96 dpi a pixel is 15 twips, so 1965 by 1185 twips gives 131 by 79
    // pixels; at 120 dpi it is 12, and 163.75 by 98.75 rounds to 164 by 99.
    const double twipsPerPixel = 1440.0 / ScreenDpi();
    EXPECT_EQ(client.right, std::lround(1965 / twipsPerPixel));
    EXPECT_EQ(client.bottom, std::lround(1185 / twipsPerPixel));
    Finish(run);
}

// The small icon as the system draws it over a background, as 0x00RRGGBB pixels.
std::vector<unsigned> DrawnIcon(HICON icon, int size, COLORREF background) {
    RECT all = {0, 0, size, size};
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen's context because a new memory context holds a monochrome bitmap, and a
    // bitmap compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIconEx(memory, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    std::vector<unsigned> pixels;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            COLORREF c = GetPixel(memory, x, y);
            // A COLORREF keeps red in its low byte, so the channels are reordered: RGB(255, 128,
            // 0) is 0x000080FF and is stored as 0xFF8000.
            pixels.push_back(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
        }
    // The bitmap must be out of the context before it is deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Whether the caption bar shows the program's own small icon: its opaque pixels (those that do
// not change with the background) found somewhere near the frame's top-left corner.
bool CaptionShowsIcon(HWND window) {
    const int size = GetSystemMetrics(SM_CXSMICON);
    HMODULE exe = LoadLibraryExW(ExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HICON icon = static_cast<HICON>(LoadImageW(exe, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    if (!icon) return false;
    // A see-through pixel takes on some of the background and so differs between the two drawings,
    // while an opaque one is equal in both.
    std::vector<unsigned> onBlack = DrawnIcon(icon, size, RGB(0, 0, 0));
    std::vector<unsigned> onWhite = DrawnIcon(icon, size, RGB(255, 255, 255));
    DestroyIcon(icon);
    FreeLibrary(exe);
    RECT frame = {};
    GetWindowRect(window, &frame);
    Capture corner = CaptureScreen({frame.left, frame.top, frame.left + 3 * size, frame.top + 2 * size + 8});
    for (int oy = 0; oy + size <= corner.height; ++oy)
        for (int ox = 0; ox + size <= corner.width; ++ox) {
            bool same = true;
            // Pixels are stored row by row: with size 16, i = 35 is column 3 of row 2.
            for (int i = 0; i < size * size && same; ++i)
                if (onBlack[i] == onWhite[i]) same = corner.At(ox + i % size, oy + i / size) == onBlack[i];
            if (same) return true;
        }
    SaveEvidence(corner, L"caption");
    return false;
}

TEST(Window, CaptionShowsTheProgramIcon) {
    App run = Start(PrepareFolder(OPAQUE_INI));  // a colour key would also cut white out of the icon
    ASSERT_TRUE(run.window);
    EXPECT_TRUE(WaitUntil([&] { return CaptionShowsIcon(run.window); }, std::chrono::seconds(5)));
    Finish(run);
}

TEST(Window, ClientAreaIsWhite) {
    App run = Start(PrepareFolder(OPAQUE_INI));
    ASSERT_TRUE(run.window);
    RECT client = {};
    GetClientRect(run.window, &client);
    // The capture takes screen coordinates; the rectangle is converted as two points, its top-left
    // and bottom-right corners.
    MapWindowPoints(run.window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    Capture shot;
    bool white = WaitUntil([&] {
        shot = CaptureScreen(client);
        for (unsigned pixel : shot.pixels)
            if (pixel != 0xFFFFFF) return false;
        // An empty capture passes the loop without a pixel being looked at, so it must not count
        // as white.
        return !shot.pixels.empty();
    });
    if (!white) SaveEvidence(shot, L"client");
    EXPECT_TRUE(white);
    Finish(run);
}

}  // namespace
