// The program on the desktops people use, one row per window manager, each on a display of its own
// (LUNOXA_DESKTOP): the frame restored and stored unchanged, holes that show the desktop and take
// the first click, blending, the modes changed from the menu, a title bar that drags the window in
// both modes, a resize from a corner (its holes right also while the button is held), keep-above,
// and the state stored when the X server goes away. What a window manager cannot do at all is the
// row's known limit, still checked for what it does give. The rows are desktops.def's. Then the
// window manager replaced while the program runs.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "harness.h"

using namespace lx;

namespace {

const unsigned long DESKTOP = 0x3080F0, RED = 0xFF0000, YELLOW = 0xFFFF00, BLACK = 0x000000;

// The stored frame: 200,150 400 x 300 at 15 twips a pixel.
const char FRAME[] = "Left=3000\nTop=2250\nWidth=6000\nHeight=4500\n";

// The picture, 200 x 100: left half red, right half white with a small yellow and a small black
// block near its bottom.
unsigned long PictureAt(int x, int y) {
    if (x < 100) return RED;
    if (y >= 70 && y < 85 && x >= 120 && x < 135) return YELLOW;
    if (y >= 70 && y < 85 && x >= 160 && x < 175) return BLACK;
    return 0xFFFFFF;
}

std::string Picture(const App& app) {
    std::filesystem::path file = app.folder / "keyed.ppm";
    WritePpm(file, 200, 100, PictureAt);
    return file.string();
}

std::string Settings(const App& app, const std::string& window) {
    return "[Picture]\nFileName=" + Picture(app) + "\n[Window]\n" + window;
}

std::string Hex(unsigned long pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "%06lX", pixel);
    return text;
}

// The frame as the window manager announces it once the window is managed: before that, the
// client alone can have the frame's size and place.
bool FrameIs(Window client, const Rect& r) {
    if (Cardinals(client, "_NET_FRAME_EXTENTS", 4).size() != 4) return false;
    Rect f = Frame(client);
    return f.x == r.x && f.y == r.y && f.width == r.width && f.height == r.height;
}

// A nested desktop draws the pointer into the screen, where the next check may read its pixels:
// it goes to the bottom right corner, away from the checks and from GNOME Shell's hot corner at
// the top left, which opens the overview.
void PointerAside() { MoveTo(DisplayWidth(Dpy(), 0) - 5, DisplayHeight(Dpy(), 0) - 5); }

// The window followed a drag by d as far as the row's desktop follows: exactly, or within its lag.
bool Followed(int moved, int d, const Desktop& row) { return moved <= d && moved >= d - row.dragLag; }

// The program settled where the stored frame puts it, its client area painted.
bool Settled(const App& app, Rect& client) {
    return WaitUntil([&] {
        if (!FrameIs(app.client, {200, 150, 400, 300})) return false;
        client = ClientRect(app.client);
        return PixelAt(client.x + client.width / 4, client.y + client.height / 2) == RED;
    });
}

// The program started with the stored frame and these further settings.
bool StartWith(App& app, const std::string& more) {
    Prepare(app, "");
    WriteFile(app.Ini(), Settings(app, std::string(FRAME) + more));
    return Start(app);
}

// The same, settled where the stored frame puts it.
bool StartSettled(App& app, const std::string& more, Rect& client) {
    return StartWith(app, more) && Settled(app, client);
}

// Asks the window manager to activate and raise a window, as a click on it or a task bar does.
void Activate(Window window) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(Dpy(), "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(Dpy(), Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XRaiseWindow(Dpy(), window);
    XSync(Dpy(), False);
}

// A hole's pixel shows the desktop, or, where the frame's shadow lies beneath, a darker desktop.
bool ShowsDesktop(unsigned long pixel, bool shadow) {
    if (!shadow) return ColourDistance(pixel, DESKTOP) <= 2;
    for (int shift : {0, 8, 16}) {
        const int got = static_cast<int>((pixel >> shift) & 0xFF);
        const int desktop = static_cast<int>((DESKTOP >> shift) & 0xFF);
        if (got > desktop + 2 || got < desktop / 2) return false;
    }
    return true;
}

// The first pixel of the white part above the blocks, out to the client's right edge, that does
// not show the desktop; 0 for none.
unsigned long HoleFault(const Rect& c, bool shadow) {
    const Rect white = {c.x + c.width / 2 + 2, c.y, c.width - c.width / 2 - 2, c.height * 2 / 3};
    for (unsigned long pixel : Pixels(white))
        if (!ShowsDesktop(pixel, shadow)) return pixel | 0x1000000;
    return 0;
}

class OnDesktop : public testing::TestWithParam<Desktop> {
  protected:
    void SetUp() override {
        ASSERT_EQ(DesktopName(), GetParam().name) << "the suite's display runs another desktop";
    }
};

// Six starts and closes in a row, in both modes, keep the stored frame exactly; each start puts
// the frame there.
TEST_P(OnDesktop, FrameStaysTheSameOverSixRoundTrips) {
    App app;
    Prepare(app, "");
    WriteFile(app.Ini(), Settings(app, FRAME));
    for (int round = 1; round <= 6; ++round) {
        App run;
        run.folder = app.folder;
        ASSERT_TRUE(Start(run));
        bool placed = WaitUntil([&] { return FrameIs(run.client, {200, 150, 400, 300}); });
        EXPECT_TRUE(placed) << "round " << round << ": " << Describe(Frame(run.client));
        kill(run.pid, SIGTERM);
        ASSERT_TRUE(Exited(run));
        const std::string text = ReadFile(app.Ini());
        EXPECT_EQ(IniValue(text, "Window", "Left") + " " + IniValue(text, "Window", "Top") + " " +
                      IniValue(text, "Window", "Width") + " " + IniValue(text, "Window", "Height"),
                  "3000 2250 6000 4500")
            << "round " << round;
        // Every other round in half-transparent mode, whose window has no shape.
        WriteFile(app.Ini(), Settings(app, std::string(FRAME) + (round % 2 ? "Half=True\nRate=30\n" : "")));
        if (!placed) break;
    }
}

// White pixels show the desktop beneath, the other colours stay, and the first click in a hole
// reaches the window beneath.
TEST_P(OnDesktop, HolesShowTheDesktopAndTakeTheFirstClick) {
    Backdrop desktop(0, 0, DisplayWidth(Dpy(), 0), DisplayHeight(Dpy(), 0), DESKTOP);
    App app;
    Rect c = {};
    ASSERT_TRUE(StartSettled(app, "", c)) << Describe(Frame(app.client));
    const int hx = c.x + c.width * 3 / 4, hy = c.y + c.height / 4;
    unsigned long fault = 0;
    bool clear = WaitUntil([&] { return (fault = HoleFault(c, GetParam().shadowInHoles)) == 0; });
    if (!clear) SaveEvidence("hole");
    EXPECT_TRUE(clear) << Hex(fault & 0xFFFFFF);
    EXPECT_EQ(PixelAt(c.x + c.width * 127 / 200, c.y + c.height * 77 / 100), YELLOW);
    EXPECT_EQ(PixelAt(c.x + c.width * 167 / 200, c.y + c.height * 77 / 100), BLACK);
    const int before = desktop.Presses();
    Click(hx, hy, 1);
    EXPECT_TRUE(WaitUntil([&] { return desktop.Presses() > before; }, waits::REACTS));
    PointerAside();
}

// Half-transparent at Rate 30: red over the desktop's blue reads about 110,90,168 where a
// compositor runs, and white, no hole in this mode, about 110,166,244; without one the window stays
// opaque.
void ExpectBlendAtRate30(const Rect& c, const Desktop& row, const std::string& what) {
    const bool composited = row.composites || *row.compositor;
    const unsigned long red = composited ? 0x6E5AA8 : RED, white = composited ? 0x6EA6F4 : 0xFFFFFF;
    unsigned long onRed = 0, onWhite = 0;
    bool right = WaitUntil([&] {
        onRed = PixelAt(c.x + c.width / 4, c.y + c.height / 2);
        onWhite = PixelAt(c.x + c.width * 3 / 4, c.y + c.height / 4);
        return ColourDistance(onRed, red) <= 3 && ColourDistance(onWhite, white) <= 3;
    });
    if (!right) SaveEvidence(what);
    EXPECT_TRUE(right) << what << ": red shows " << Hex(onRed) << " for " << Hex(red) << ", white " << Hex(onWhite)
                       << " for " << Hex(white);
}

TEST_P(OnDesktop, HalfModeBlendsAtRate30) {
    Backdrop desktop(0, 0, DisplayWidth(Dpy(), 0), DisplayHeight(Dpy(), 0), DESKTOP);
    App app;
    ASSERT_TRUE(StartWith(app, "Half=True\nRate=30\n"));
    ASSERT_TRUE(WaitUntil([&] { return FrameIs(app.client, {200, 150, 400, 300}); })) << Describe(Frame(app.client));
    ExpectBlendAtRate30(ClientRect(app.client), GetParam(), "blend");
}

// Chooses the n-th item of the window's menu (from 1; separators are skipped) with the keyboard,
// the menu opened by a right click at (x, y) once a left click there has given the window the focus.
// The menu is an override-redirect window that was not there before: a compositor may keep one of
// its own over the whole screen (mutter's overlay), and a window manager's tooltip may come and go
// meanwhile (IceWM's clock, where the pointer rested). The pointer is moved aside afterwards.
void ChooseFromMenu(const App& app, int x, int y, int n) {
    const std::vector<Window> before = PopupsNow();
    Click(x, y, 1);
    WaitUntil([&] { return Focused(app.client); }, waits::REACTS);
    Click(x, y, 3);
    Window menu = 0;
    ASSERT_TRUE(WaitUntil([&] {
        for (Window popup : PopupsNow())
            if (std::find(before.begin(), before.end(), popup) == before.end()) menu = popup;
        return menu != 0;
    }, waits::REACTS)) << "no menu";
    for (int i = 0; i < n; ++i) Key("Down");
    Key("Return");
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<Window> now = PopupsNow();
        return std::find(now.begin(), now.end(), menu) == now.end();
    }, waits::REACTS)) << "the menu stays open";
    PointerAside();
}

// Half-transparent, then white key, then half-transparent again from the menu: after each change
// the screen shows the blend or the holes, and the window keeps its frame and stays above; the
// last mode is stored. The program may have made its window anew: the client is looked up again.
TEST_P(OnDesktop, ModeChangesShowHolesAndBlendInPlace) {
    Backdrop desktop(0, 0, DisplayWidth(Dpy(), 0), DisplayHeight(Dpy(), 0), DESKTOP);
    App app;
    ASSERT_TRUE(StartWith(app, "Half=True\nRate=30\nFront=True\n"));
    const Rect frame = {200, 150, 400, 300};
    ASSERT_TRUE(WaitUntil([&] { return FrameIs(app.client, frame) && IsAbove(app.client); }))
        << Describe(Frame(app.client));
    const Rect c = ClientRect(app.client);
    ExpectBlendAtRate30(c, GetParam(), "half-first");
    // 白色を透明に, then 全体を半透明に.
    for (int item : {1, 2}) {
        SCOPED_TRACE(item == 1 ? "white key" : "half-transparent again");
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(app, c.x + c.width / 4, c.y + c.height / 2, item));
        bool kept = WaitUntil([&] {
            const std::vector<Window> clients = ClientsOf(app.pid);
            if (clients.size() != 1) return false;
            app.client = clients[0];
            const Rect now = ClientRect(app.client);
            return FrameIs(app.client, frame) && IsAbove(app.client) && now.x == c.x && now.y == c.y &&
                   now.width == c.width && now.height == c.height;
        });
        if (!kept) SaveEvidence(item == 1 ? "key-frame" : "half-frame");
        EXPECT_TRUE(kept) << Describe(Frame(app.client)) << (IsAbove(app.client) ? "" : ", not above");
        if (item == 2) {
            ExpectBlendAtRate30(c, GetParam(), "half-again");
            continue;
        }
        unsigned long fault = 0;
        bool holes = WaitUntil([&] {
            fault = HoleFault(c, GetParam().shadowInHoles);
            return fault == 0 && PixelAt(c.x + c.width / 4, c.y + c.height / 2) == RED &&
                   PixelAt(c.x + c.width * 127 / 200, c.y + c.height * 77 / 100) == YELLOW &&
                   PixelAt(c.x + c.width * 167 / 200, c.y + c.height * 77 / 100) == BLACK;
        });
        if (!holes) SaveEvidence("key");
        EXPECT_TRUE(holes) << "hole " << (fault ? Hex(fault & 0xFFFFFF) : std::string("clear")) << ", red shows "
                           << Hex(PixelAt(c.x + c.width / 4, c.y + c.height / 2));
    }
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(Exited(app));
    const std::string text = ReadFile(app.Ini());
    EXPECT_EQ(IniValue(text, "Window", "Half"), "True") << text;
    EXPECT_EQ(IniValue(text, "Window", "Front"), "True") << text;
    EXPECT_EQ(IniValue(text, "Window", "Left") + " " + IniValue(text, "Window", "Top") + " " +
                  IniValue(text, "Window", "Width") + " " + IniValue(text, "Window", "Height"),
              "3000 2250 6000 4500")
        << text;
}

// The frame has a title bar in both modes, and a drag on it moves the window.
TEST_P(OnDesktop, TitleBarDragsTheWindowInBothModes) {
    for (bool half : {false, true}) {
        SCOPED_TRACE(half ? "half-transparent" : "white key");
        App app;
        ASSERT_TRUE(StartWith(app, half ? "Half=True\nRate=30\n" : ""));
        Rect c = {};
        if (half)
            ASSERT_TRUE(WaitUntil([&] { return FrameIs(app.client, {200, 150, 400, 300}); }));
        else
            ASSERT_TRUE(Settled(app, c)) << Describe(Frame(app.client));
        Rect f = Frame(app.client);
        c = ClientRect(app.client);
        const int title = c.y - f.y;
        EXPECT_GE(title, 10) << "no title bar: " << Describe(f) << " client " << Describe(c);
        if (title < 10) {
            SaveEvidence("no-title");
            continue;
        }
        Drag(f.x + f.width / 2, f.y + title / 2, 120, 70);
        bool moved = WaitUntil([&] {
            if (Cardinals(app.client, "_NET_FRAME_EXTENTS", 4).size() != 4) return false;
            const Rect now = Frame(app.client);
            return Followed(now.x - f.x, 120, GetParam()) && Followed(now.y - f.y, 70, GetParam()) &&
                   now.width == f.width && now.height == f.height;
        });
        if (!moved) SaveEvidence(half ? "drag-half" : "drag-key");
        EXPECT_TRUE(moved) << Describe(Frame(app.client));
        kill(app.pid, SIGTERM);
        ASSERT_TRUE(Exited(app));
    }
}

// Switched to half-transparent mode and back to white key from the menu, again and again, the window
// keeps holes that show the desktop and a title bar that drags it: a window manager that copies the
// client's new input shape onto its frame without its title bar (openbox) leaves none of its copies.
// Checked where the program cuts the holes into the frame's input shape under a light window manager:
// with a separate compositor.
TEST_P(OnDesktop, TitleBarDragsAfterModeSwitches) {
    if (!*GetParam().compositor) GTEST_SKIP() << "no separate compositor";
    Backdrop desktop(0, 0, DisplayWidth(Dpy(), 0), DisplayHeight(Dpy(), 0), DESKTOP);
    App app;
    Rect c = {};
    ASSERT_TRUE(StartSettled(app, "", c)) << Describe(Frame(app.client));
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // 全体を半透明に
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(app, c.x + c.width / 4, c.y + c.height / 2, 2));
        const bool filled = WaitUntil([&] { return HoleFault(c, GetParam().shadowInHoles) != 0; });
        if (!filled) SaveEvidence("half-" + std::to_string(round));
        ASSERT_TRUE(filled) << "white stayed a hole";
        // 白色を透明に
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(app, c.x + c.width / 4, c.y + c.height / 2, 1));
        unsigned long fault = 0;
        const bool clear = WaitUntil([&] { return (fault = HoleFault(c, GetParam().shadowInHoles)) == 0; });
        if (!clear) SaveEvidence("holes-" + std::to_string(round));
        ASSERT_TRUE(clear) << Hex(fault & 0xFFFFFF);
        const Rect f = Frame(app.client);
        Drag(f.x + f.width / 2, f.y + (c.y - f.y) / 2, 30, 20);
        const bool moved = WaitUntil([&] {
            const Rect now = Frame(app.client);
            return Followed(now.x - f.x, 30, GetParam()) && Followed(now.y - f.y, 20, GetParam());
        });
        if (!moved) SaveEvidence("drag-" + std::to_string(round));
        ASSERT_TRUE(moved) << Describe(f) << " became " << Describe(Frame(app.client));
        c = ClientRect(app.client);
    }
}

// The picture's colour at a pixel of a client area of that size: the one under the pixel's centre,
// or 0x1000000 where a neighbouring pixel's differs and the edge may fall either way.
unsigned long StretchedAt(int x, int y, int width, int height) {
    auto at = [&](int px, int py) {
        return PictureAt((2 * px + 1) * 200 / (2 * width), (2 * py + 1) * 100 / (2 * height));
    };
    const unsigned long centre = at(x, y);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (at(x + dx, y + dy) != centre) return 0x1000000;
    return centre;
}

// What the screen shows of the client area against the picture stretched over it: the first pixel
// that shows neither the picture's colour nor, in a hole, the desktop ("x,y RRGGBB"), and how many
// there are; empty for none. The bottom right corner is left out: the pointer rests there amid a
// corner drag, and a nested desktop draws it into the screen; frames round their corners there.
std::string ClientFault(const Rect& c, bool shadow, long& faults) {
    const int corner = 24;
    faults = 0;
    std::string first;
    const std::vector<unsigned long> pixels = Pixels(c);
    if (pixels.size() != static_cast<size_t>(c.width) * static_cast<size_t>(c.height)) return "no screenshot";
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const unsigned long expected = StretchedAt(x, y, c.width, c.height);
            const unsigned long got = pixels[static_cast<size_t>(y * c.width + x)];
            if (expected > 0xFFFFFF || (x >= c.width - corner && y >= c.height - corner)) continue;
            if (expected == 0xFFFFFF ? ShowsDesktop(got, shadow) : got == expected) continue;
            if (!faults++) first = std::to_string(x) + "," + std::to_string(y) + " " + Hex(got);
        }
    return first.empty() ? first : std::to_string(faults) + " pixels wrong, first " + first;
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The frame and what the screen shows of the window: the frame as expected, its title bar drawn,
// and every pixel of the figure in its place and the desktop in every hole; empty when all holds,
// else what does not.
std::string ShownFault(const App& app, const Desktop& row, const std::function<bool(const Rect&)>& frameRight) {
    const Rect now = Frame(app.client), client = ClientRect(app.client);
    long faults = 0;
    if (!frameRight(now)) return "the frame is " + Describe(now);
    if (ColourDistance(PixelAt(now.x + now.width / 2, now.y + (client.y - now.y) / 2), DESKTOP) <= 2)
        return "no title bar";
    return ClientFault(client, row.shadowInHoles, faults);
}

// A corner drag whose button is still held after its last step, as a hand rests before letting
// go: within a moment the screen shows the new size as it will stay, with the frame where the drag
// put it, its title bar drawn there, every pixel of the figure in its place and the desktop in every
// hole, no white of the shape the window had before; and the frame stays there once the button is
// let go. Where the window manager only draws an outline until then (over the window too), the
// window keeps its frame meanwhile, and once let go shows the same at the new size.
void ExpectHeldCornerDrag(const App& app, const Desktop& row) {
    const Rect f = Frame(app.client);
    const bool live = !row.resizesWhenLetGo;
    auto grown = [&](const Rect& r) {
        return r.x == f.x && r.y == f.y && Followed(r.width - f.width, 60, row) &&
               Followed(r.height - f.height, 45, row);
    };
    DragAndHold(f.x + f.width - 1 + row.cornerOutside, f.y + f.height - 1 + row.cornerOutside, 60, 45);
    // A short moment for the screen to follow: what a user would still take as the size following the hand.
    const waits::Ms moment{1000};
    Rect held = {};
    std::string fault;
    const bool shown = WaitUntil([&] {
        held = Frame(app.client);
        fault = live ? ShownFault(app, row, grown) : SameRect(held, f) ? "" : "the frame is " + Describe(held);
        return fault.empty();
    }, moment);
    if (!shown) SaveEvidence("held");
    Release(1);
    EXPECT_TRUE(shown) << "frame " << Describe(f) << " dragged by 60,45 and held: " << fault;
    const bool stays = WaitUntil([&] {
        fault = ShownFault(app, row, [&](const Rect& r) { return grown(r) && (!live || SameRect(r, held)); });
        return fault.empty();
    }, moment);
    if (!stays) SaveEvidence("let-go");
    EXPECT_TRUE(stays) << "frame " << Describe(held) << " while held, once let go: " << fault;
}

// A drag from the bottom right corner, right after the start, makes the frame larger by as much,
// and the holes of the new size take the first click. Where the grip lies on the frame, the frame
// shows there, not the desktop: a window manager that copies the client's shape onto its frame
// (fluxbox) keeps the frame's shape it built for the size the client had then. Where the row asks
// for it, the program is started again and dragged with the pointer's steps closer together, as a
// quicker hand makes them. Then a second corner drag, its button held (ExpectHeldCornerDrag).
TEST_P(OnDesktop, CornerDragResizes) {
    Backdrop desktop(0, 0, DisplayWidth(Dpy(), 0), DisplayHeight(Dpy(), 0), DESKTOP);
    std::vector<waits::Ms> steps = {waits::STEP};
    if (GetParam().quickDrag) steps.push_back(waits::QUICK_STEP);
    std::list<App> runs;
    for (waits::Ms step : steps) {
        SCOPED_TRACE("pointer steps " + std::to_string(step.count()) + " ms apart");
        if (!runs.empty()) {
            kill(runs.back().pid, SIGTERM);
            ASSERT_TRUE(Exited(runs.back()));
        }
        App& app = runs.emplace_back();
        Rect c = {};
        ASSERT_TRUE(StartSettled(app, "", c)) << Describe(Frame(app.client));
        const Rect f = Frame(app.client);
        const int d = GetParam().cornerOutside;
        const int gx = f.x + f.width - 1 + d, gy = f.y + f.height - 1 + d;
        if (d <= 0) {
            const bool grip = WaitUntil([&] { return ColourDistance(PixelAt(gx, gy), DESKTOP) > 2; }, waits::REACTS);
            if (!grip) SaveEvidence("grip-" + std::to_string(step.count()));
            EXPECT_TRUE(grip) << "the frame's corner shows the desktop at " << gx << "," << gy;
        }
        Drag(gx, gy, 40, 30, 10, step);
        bool resized = WaitUntil([&] {
            Rect now = Frame(app.client);
            return now.x == f.x && now.y == f.y && Followed(now.width - f.width, 40, GetParam()) &&
                   Followed(now.height - f.height, 30, GetParam());
        });
        if (!resized) SaveEvidence("resize-" + std::to_string(step.count()));
        ASSERT_TRUE(resized) << Describe(f) << " became " << Describe(Frame(app.client));
    }
    App& app = runs.back();
    // The screen shows the shape of the new size, out to its right edge.
    Rect now = ClientRect(app.client);
    unsigned long fault = 0;
    bool shaped = WaitUntil([&] {
        fault = HoleFault(now, GetParam().shadowInHoles);
        return PixelAt(now.x + now.width / 4, now.y + now.height / 2) == RED && fault == 0;
    });
    if (!shaped) SaveEvidence("resized-shape");
    EXPECT_TRUE(shaped) << Hex(fault & 0xFFFFFF);
    // The holes of the new size let the first click through too.
    const int before = desktop.Presses();
    Click(now.x + now.width * 3 / 4, now.y + now.height / 4, 1);
    EXPECT_TRUE(WaitUntil([&] { return desktop.Presses() > before; }, waits::REACTS));
    ExpectHeldCornerDrag(app, GetParam());
    PointerAside();
}

// Restored on top, the window stays above a window raised over it.
TEST_P(OnDesktop, KeepAboveStaysAboveARaisedWindow) {
    App app;
    Rect c = {};
    ASSERT_TRUE(StartSettled(app, "Front=True\n", c)) << Describe(Frame(app.client));
    EXPECT_TRUE(WaitUntil([&] { return IsAbove(app.client); }));
    Backdrop other(100, 100, 650, 450, 0x00FF00, false);
    Activate(other.window);
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(c.x + c.width / 4, c.y + c.height / 2) == RED; }));
}

// A start as soon as the window has gone after 閉じる is a new run, not a second copy: the first
// copy no longer holds the one-copy lock once its window is off the screen.
TEST_P(OnDesktop, StartRightAfterCloseIsNotRefused) {
    App first;
    Rect c = {};
    ASSERT_TRUE(StartSettled(first, "", c)) << Describe(Frame(first.client));
    Click(c.x + c.width / 4, c.y + c.height / 2, 3);
    ASSERT_TRUE(WaitUntil([] { return !PopupsNow().empty(); }, waits::REACTS));
    Key("Up");  // from no selection, Up selects the last item: 閉じる
    Key("Return");
    ASSERT_TRUE(WaitUntil([&] {
        XWindowAttributes a = {};
        return !XGetWindowAttributes(Dpy(), first.client, &a) || a.map_state != IsViewable;
    }, waits::REACTS));
    App second;
    second.folder = first.folder;
    ASSERT_TRUE(Start(second, {}, false));
    std::string caption;
    WaitUntil([&] {
        std::vector<Window> clients = ClientsOf(second.pid);
        caption = clients.empty() ? "" : Property(clients[0], "_NET_WM_NAME");
        return !caption.empty();
    });
    EXPECT_NE(caption.find("Ver"), std::string::npos) << "the second start showed: " << caption;
    if (caption == "複数起動不可") Key("Return");
    EXPECT_TRUE(Exited(first));
    kill(second.pid, SIGTERM);
    EXPECT_TRUE(Exited(second));
}

// The X server ends with the window open, as at the end of a session: the program stores the
// frame and the modes it last had, and exits.
TEST_P(OnDesktop, StateIsStoredWhenTheServerEnds) {
    Session session;
    ASSERT_TRUE(StartSession(session, WorkFolder() / "ending")) << "a second display did not start";
    UseSession(&session);
    App app;
    Prepare(app, "");
    WriteFile(app.Ini(), Settings(app, FRAME));
    bool started = Start(app);
    Rect c = {};
    bool settled = started && Settled(app, c);
    Rect f = {};
    if (settled) {
        // Moved by a client request, which the window manager carries out on the frame.
        XMoveWindow(Dpy(), app.client, 300, 250);
        XSync(Dpy(), False);
        WaitUntil([&] { return Frame(app.client).x != 200; });
        Pause();  // the frame's last configure reaches the program before its place is read
        f = Frame(app.client);
        // Keep above, chosen from the menu with the keyboard.
        Rect moved = ClientRect(app.client);
        Click(moved.x + moved.width / 4, moved.y + moved.height / 2, 1);
        WaitUntil([&] { return Focused(app.client); });
        Click(moved.x + moved.width / 4, moved.y + moved.height / 2, 3);
        if (WaitUntil([] { return !PopupsNow().empty(); }, waits::REACTS)) {
            for (int i = 0; i < 3; ++i) Key("Down");
            Key("Return");
        }
        WaitUntil([&] { return IsAbove(app.client); }, waits::REACTS);
    }
    // The connections are closed first: a dead one would end this driver.
    for (Display* connection : {session.display, session.screen})
        if (connection) XCloseDisplay(connection);
    session.display = session.screen = nullptr;
    UseSession(nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(settled);
    kill(session.server, SIGKILL);
    EXPECT_TRUE(Exited(app));
    EXPECT_EQ(app.status, 0);
    EndSession(session);
    const std::string text = ReadFile(app.Ini());
    EXPECT_EQ(IniValue(text, "Window", "Left"), std::to_string(f.x * 15)) << text;
    EXPECT_EQ(IniValue(text, "Window", "Top"), std::to_string(f.y * 15)) << text;
    EXPECT_EQ(IniValue(text, "Window", "Width"), "6000") << text;
    EXPECT_EQ(IniValue(text, "Window", "Height"), "4500") << text;
    EXPECT_EQ(IniValue(text, "Window", "Front"), "True") << text;
    EXPECT_EQ(IniValue(text, "Window", "Half"), "") << text;
}

// The white-key window after a change of window manager: its holes show the desktop, its other
// pixels stay, and it has a title bar, all within the wait; it has an alpha channel where the
// manager's holes are see-through pixels, and none where they are holes in its shape. The program
// makes its window anew for the new manager's visual a moment after the change: the client is
// looked up again, and the old window, which can look right until then, does not count.
void ExpectHolesAndTitleBar(App& app, const char* manager, bool alphaChannel) {
    SCOPED_TRACE(manager);
    unsigned long fault = 0;
    int depth = 0;
    Rect f = {}, c = {};
    bool right = WaitUntil([&] {
        const std::vector<Window> clients = ClientsOf(app.pid);
        if (clients.size() != 1) return false;
        app.client = clients[0];
        if (Cardinals(app.client, "_NET_FRAME_EXTENTS", 4).size() != 4) return false;
        depth = VisualDepth(app.client);
        f = Frame(app.client);
        c = ClientRect(app.client);
        fault = HoleFault(c, false);
        return depth == (alphaChannel ? 32 : DefaultDepth(Dpy(), 0)) && c.y - f.y >= 10 && fault == 0 &&
               PixelAt(c.x + c.width / 4, c.y + c.height / 2) == RED &&
               PixelAt(c.x + c.width * 127 / 200, c.y + c.height * 77 / 100) == YELLOW;
    });
    if (!right) SaveEvidence(std::string("after-") + manager);
    EXPECT_TRUE(right) << "frame " << Describe(f) << " client " << Describe(c) << " depth " << depth << " hole "
                       << (fault ? Hex(fault & 0xFFFFFF) : std::string("clear"));
}

// A compositing window manager replaces openbox while the program runs in white-key mode, openbox
// replaces it again, and last openbox comes back with a compositor (xcompmgr -c): after each change
// the window takes the new desktop's way to its holes (a bounding shape under openbox alone,
// see-through pixels under KWin, which leaves a shaped window without a title bar, and under the
// compositor) and keeps its title bar; at close it stores the frame it has then. The window is made
// anew for each: with an alpha channel under KWin and under the compositor, without one otherwise.
TEST(ReplacedManager, WhiteKeyKeepsHolesAndTitleBar) {
    // A display of the test's own, ended after the program's run, whatever fails.
    struct Own {
        Session session;
        ~Own() {
            UseSession(nullptr);
            EndSession(session);
        }
    } own;
    Session& session = own.session;
    ASSERT_TRUE(StartSession(session, WorkFolder() / "replaced", "openbox")) << "openbox did not start";
    UseSession(&session);
    Backdrop desktop(0, 0, DisplayWidth(Dpy(), 0), DisplayHeight(Dpy(), 0), DESKTOP);
    App app;
    Rect c = {};
    ASSERT_TRUE(StartSettled(app, "", c)) << Describe(Frame(app.client));
    ExpectHolesAndTitleBar(app, "openbox", false);
    const struct {
        const char* manager;
        bool alphaChannel;
    } changes[] = {{"kwin", true}, {"openbox", false}, {"openbox_shadows", true}};
    for (const auto& change : changes) {
        ASSERT_TRUE(ReplaceManager(session, change.manager)) << change.manager << " did not take over";
        ExpectHolesAndTitleBar(app, change.manager, change.alphaChannel);
    }
    const Rect f = Frame(app.client);
    SendCloseRequest(app.client);
    ASSERT_TRUE(Exited(app));
    EXPECT_EQ(app.status, 0);
    const std::string text = ReadFile(app.Ini());
    EXPECT_EQ(IniValue(text, "Window", "Left") + " " + IniValue(text, "Window", "Top") + " " +
                  IniValue(text, "Window", "Width") + " " + IniValue(text, "Window", "Height"),
              Twips(f.x) + " " + Twips(f.y) + " " + Twips(f.width) + " " + Twips(f.height))
        << text;
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnDesktop, testing::ValuesIn(Desktops()),
                         [](const testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
