// The two transparency modes and always on top as the screen shows them: white pixels are holes
// in the window's shape that show and take the clicks of what lies below, the title bar still
// drags the window, the half-transparent window is blended by the compositor, and the topmost
// window stays above a window raised over it.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "harness.h"

using namespace lx;

namespace {

const unsigned long GREEN = 0x00FF00, RED = 0xFF0000, NEAR_WHITE = 0xFEFFFF;

// A picture whose left half is white and whose right half is red, with a near-white column at
// the right edge; at 200 x 100 it fills a client area of the same size pixel for pixel.
std::string HalfRedPicture(const App& app) {
    std::filesystem::path file = app.folder / "half.ppm";
    WritePpm(file, 200, 100, [](int x, int) { return x < 100 ? 0xFFFFFF : x >= 190 ? NEAR_WHITE : RED; });
    return file.string();
}

// Settings for a frame at 1500 twips whose client area is w x h device pixels, given openbox's
// frame widths.
std::string Settings(const std::string& picture, const std::string& window, int w, int h) {
    const int left = 1, right = 1, top = 20, bottom = 5;  // openbox's default theme
    return "[Picture]\nFileName=" + picture + "\n[Window]\nLeft=1500\nTop=1500\nWidth=" + Twips(w + left + right) +
           "\nHeight=" + Twips(h + top + bottom) + "\n" + window;
}

long Area(const std::vector<Rect>& rects) {
    long area = 0;
    for (const Rect& r : rects) area += 1L * r.width * r.height;
    return area;
}

// The menu takes keys only while its window has the focus: a left click gives it.
void OpenMenuAt(const App& app, int x, int y) {
    Click(x, y, 1);
    ASSERT_TRUE(WaitUntil([&] { return Focused(app.client); }));
    Click(x, y, 3);
    ASSERT_TRUE(WaitUntil([&] { return !PopupsNow().empty(); })) << "no menu for " << app.pid;
}

// Chooses the n-th item (from 1) with the keyboard; separators are skipped.
void Choose(int n) {
    for (int i = 0; i < n; ++i) Key("Down");
    Key("Return");
    WaitUntil([] { return PopupsNow().empty(); });
}

TEST(Modes, WhitePixelsAreHolesThatTakeNoClicks) {
    Backdrop backdrop(50, 50, 400, 300, GREEN);
    App app;
    Prepare(app, "");
    WriteFile(app.Ini(), Settings(HalfRedPicture(app), "", 200, 100));
    ASSERT_TRUE(Start(app));
    Rect c = {};
    ASSERT_TRUE(WaitUntil([&] {
        c = ClientRect(app.client);
        return c.width == 200 && c.height == 100 && Area(BoundingShape(app.client)) == 100L * 100;
    })) << c.width
        << "x" << c.height << " shape " << Area(BoundingShape(app.client));
    // Every rectangle of the shape lies in the right half.
    for (const Rect& r : BoundingShape(app.client)) EXPECT_GE(r.x, 100);
    EXPECT_TRUE(WaitUntil([&] {
        return PixelAt(c.x + 50, c.y + 50) == GREEN && PixelAt(c.x + 150, c.y + 50) == RED &&
               PixelAt(c.x + 195, c.y + 50) == NEAR_WHITE;
    }));
    // A press in a hole reaches the backdrop and opens no menu; one on red opens the menu.
    int before = backdrop.Presses();
    Click(c.x + 50, c.y + 50, 3);
    EXPECT_TRUE(WaitUntil([&] { return backdrop.Presses() > before; }));
    EXPECT_TRUE(PopupsNow().empty());
    OpenMenuAt(app, c.x + 150, c.y + 50);
    Key("Escape");
    EXPECT_TRUE(WaitUntil([] { return PopupsNow().empty(); }));
    // The frame is whole: a drag on the title bar moves the window.
    Rect f = Frame(app.client);
    Drag(f.x + 40, f.y + 8, 120, 70);
    EXPECT_TRUE(WaitUntil([&] {
        Rect moved = Frame(app.client);
        return moved.x == f.x + 120 && moved.y == f.y + 70;
    })) << Frame(app.client).x
        << "," << Frame(app.client).y;
    EXPECT_EQ(Area(BoundingShape(app.client)), 100L * 100);
}

// Half-transparent mode takes the whole window out of the shape and sets its opacity; white key
// brings the shape back.
TEST(Modes, HalfTransparentSetsTheOpacityAndWhiteKeyTheShape) {
    App app;
    Prepare(app, "");
    WriteFile(app.Ini(), Settings(HalfRedPicture(app), "Rate=30%\n", 200, 100));
    ASSERT_TRUE(Start(app));
    ASSERT_TRUE(WaitUntil([&] { return Area(BoundingShape(app.client)) == 100L * 100; }));
    unsigned long opacity = 0;
    EXPECT_FALSE(Cardinal(app.client, "_NET_WM_WINDOW_OPACITY", opacity) && opacity != 0xFFFFFFFF);
    Rect c = ClientRect(app.client);
    OpenMenuAt(app, c.x + 150, c.y + 50);
    Choose(2);  // 全体を半透明に
    EXPECT_TRUE(WaitUntil([&] {
        return Cardinal(app.client, "_NET_WM_WINDOW_OPACITY", opacity) && opacity == 76UL * 0x01010101UL &&
               Area(BoundingShape(app.client)) == 200L * 100;
    })) << std::hex
        << opacity;
    OpenMenuAt(app, c.x + 150, c.y + 50);
    Choose(1);  // 白色を透明に
    EXPECT_TRUE(WaitUntil([&] {
        bool opaque = !Cardinal(app.client, "_NET_WM_WINDOW_OPACITY", opacity) || opacity == 0xFFFFFFFF;
        return opaque && Area(BoundingShape(app.client)) == 100L * 100;
    }));
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(Exited(app));
    EXPECT_EQ(IniValue(ReadFile(app.Ini()), "Window", "Half"), "");
}

// With a compositing manager the window is drawn at Rate 30 over what lies below it.
TEST(Blending, Rate30BlendsTheWindowOverTheBackdrop) {
    if (!Composited(Dpy())) GTEST_SKIP() << "needs the compositing manager";
    Backdrop backdrop(50, 50, 400, 300, GREEN);
    App app;
    Prepare(app, "");
    WriteFile(app.Ini(), Settings(HalfRedPicture(app), "Half=True\nRate=30\n", 200, 100));
    ASSERT_TRUE(Start(app));
    Rect c = ClientRect(app.client);
    unsigned long pixel = 0;
    // 76/255 of red over green.
    bool blended = WaitUntil([&] {
        pixel = PixelAt(c.x + 150, c.y + 50);
        int r = static_cast<int>(pixel >> 16), g = static_cast<int>((pixel >> 8) & 0xFF),
            b = static_cast<int>(pixel & 0xFF);
        return std::abs(r - 76) <= 3 && std::abs(g - 179) <= 3 && b <= 3;
    });
    if (!blended) SaveEvidence("blend");
    EXPECT_TRUE(blended) << std::hex << pixel;
}

// The shape of a small picture stretched over a large window is its white pixels at device
// resolution: every device pixel whose nearest picture pixel is white is a hole, every other stays.
TEST(Shape, HolesAreTheStretchedWhitePixels) {
    App app;
    Prepare(app, "");
    const std::filesystem::path picture = app.folder / "fixture.ppm";
    WritePpm(picture, FIXTURE_WIDTH, FIXTURE_HEIGHT, FixturePixel);
    WriteFile(app.Ini(),
              "[Picture]\nFileName=" + picture.string() + "\n[Window]\nLeft=1500\nTop=1500\nWidth=6000\nHeight=4500\n");
    ASSERT_TRUE(Start(app));
    const int s = Scale();
    // The pixels are read whatever the size, since a wrong size may hide a wrong stretch.
    Rect c = {};
    EXPECT_TRUE(WaitUntil([&] {
        c = ClientRect(app.client);
        return c.width == 400 * s - 2 && std::abs(c.height - (300 * s - 25)) < s &&
               BoundingExtents(app.client).height == c.height;
    })) << c.width
        << "x" << c.height;
    long wrong = 0;
    int firstX = -1, firstY = -1;
    WaitUntil([&] {
        std::vector<char> kept(static_cast<size_t>(c.width) * c.height, 0);
        for (const Rect& r : BoundingShape(app.client))
            for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, c.height); ++y)
                for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, c.width); ++x)
                    kept[static_cast<size_t>(y) * c.width + x] = 1;
        wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::vector<unsigned long> due = StretchedFixture(x, y, c.width, c.height);
                const bool hole = !kept[static_cast<size_t>(y) * c.width + x];
                if (std::count(due.begin(), due.end(), 0xFFFFFFUL) == (hole ? 0 : static_cast<long>(due.size())) &&
                    wrong++ == 0)
                    firstX = x, firstY = y;
            }
        return wrong == 0;
    });
    EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY << " of " << c.width << "x" << c.height;
    kill(app.pid, SIGTERM);
    EXPECT_TRUE(Exited(app));
}

// A resize drag over a very ragged picture, which keeps the server busy for seconds at each step:
// the last shape fits the last size and has the picture's holes (about half of a checkerboard's
// area, where a plain rectangle may stand in for it while the size changes), and the program still
// closes at once and stores that size.
TEST(Shape, ADragOverARaggedPictureEndsWithTheNewestShape) {
    App app;
    Prepare(app, "");
    std::filesystem::path board = app.folder / "board.ppm";
    WritePpm(board, 300, 200, [](int x, int y) { return (x + y) % 2 ? RED : 0xFFFFFF; });
    WriteFile(app.Ini(), Settings(board.string(), "", 300, 200));
    ASSERT_TRUE(Start(app));
    ASSERT_TRUE(WaitUntil([&] { return BoundingExtents(app.client).width >= 299; }, std::chrono::seconds(120)));
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Sent at the pace of a drag, without waiting for the busy server to answer.
        XResizeWindow(Dpy(), app.client, static_cast<unsigned>(300 + 10 * i), 200);
        XFlush(Dpy());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    const int last = 300 + 10 * steps;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ClientRect(app.client).width == last && BoundingExtents(app.client).width >= last - 1 &&
                   Area(BoundingShape(app.client)) < 6L * last * 200 / 10;
        },
        std::chrono::seconds(240)));
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(Exited(app, std::chrono::seconds(60)));
    EXPECT_EQ(IniValue(ReadFile(app.Ini()), "Window", "Width"), std::to_string((last + 2) * 15));
}

// The program's frame comes after the other window in the stacking order, bottom to top.
bool StackedOver(Window client, Window other) {
    std::vector<std::string> none;
    int mine = -1, theirs = -1;
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(Dpy(), Root(), &rootReturn, &parent, &children, &count);
    Rect f = Frame(client), o = Frame(other);
    for (unsigned i = 0; i < count; ++i) {
        Rect r = Frame(children[i]);
        if (r.x == f.x && r.y == f.y && r.width == f.width && r.height == f.height) mine = static_cast<int>(i);
        if (r.x == o.x && r.y == o.y && r.width == o.width && r.height == o.height) theirs = static_cast<int>(i);
    }
    if (children) XFree(children);
    return mine > theirs && theirs >= 0;
}

// Restored on top, the window stays above a window raised over it; two toggles leave it where it was.
TEST(Front, StaysAboveARaisedWindowAndTogglesInPlace) {
    App app;
    Prepare(app, "");
    WriteFile(app.Ini(), Settings(HalfRedPicture(app), "Front=True\n", 200, 100));
    ASSERT_TRUE(Start(app));
    EXPECT_TRUE(WaitUntil([&] { return IsAbove(app.client); }));
    Backdrop other(0, 0, 600, 500, GREEN, false);
    other.Raise();
    EXPECT_TRUE(WaitUntil([&] { return StackedOver(app.client, other.window); }));
    Rect c = ClientRect(app.client);
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(c.x + 150, c.y + 50) == RED; }));
    Rect before = Frame(app.client);
    OpenMenuAt(app, c.x + 150, c.y + 50);
    Choose(3);  // 常に手前に表示
    EXPECT_TRUE(WaitUntil([&] { return !IsAbove(app.client); }));
    other.Raise();
    EXPECT_TRUE(WaitUntil([&] { return StackedOver(other.window, app.client); }));
    Rect after = Frame(app.client);
    EXPECT_TRUE(after.x == before.x && after.y == before.y && after.width == before.width &&
                after.height == before.height);
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(Exited(app));
    EXPECT_EQ(IniValue(ReadFile(app.Ini()), "Window", "Front"), "");
}

}  // namespace
