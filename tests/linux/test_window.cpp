// The window as the user finds it: caption, the frame where the settings put it at several screen
// resolutions, the settings file's place and round trip, one copy only, and no display at all.
// Pixels are device pixels: a window scale of 2 (GDK_SCALE) doubles them.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

using namespace lx;

namespace {

const char CAPTION[] = "ぽぬ画像半透明化 Ver1.01";

std::string GeometryIni(int left, int top, int width, int height) {
    return "[Window]\nLeft=" + std::to_string(left) + "\nTop=" + std::to_string(top) +
           "\nWidth=" + std::to_string(width) + "\nHeight=" + std::to_string(height) + "\n";
}

// The place exactly, the size to the client area's step: above a window scale of 1 the client area
// grows by the scale's number of device pixels at a time, and the frame around it may be odd.
bool FrameIs(Window client, int x, int y, int width, int height, int step = Scale()) {
    Rect f = Frame(client);
    return f.x == x && f.y == y && std::abs(f.width - width) < step && std::abs(f.height - height) < step;
}

// The desktop's text resolution as an X resource, which GDK reads at its start.
struct XftDpi {
    explicit XftDpi(const std::string& dpi) {
        if (dpi.empty()) return;
        const std::string resources = "Xft.dpi:\t" + dpi + "\n";
        XChangeProperty(Dpy(), Root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
        XSync(Dpy(), False);
        set = true;
    }
    ~XftDpi() {
        if (set) XDeleteProperty(Dpy(), Root(), XA_RESOURCE_MANAGER);
        if (set) XSync(Dpy(), False);
    }
    bool set = false;
};

// The frame's values in a settings file, as stored.
std::vector<std::string> StoredFrame(const App& app) {
    const std::string text = ReadFile(app.Ini());
    std::vector<std::string> values;
    for (const char* key : {"Left", "Top", "Width", "Height"}) values.push_back(IniValue(text, "Window", key));
    return values;
}

// A frame's place and size as the settings file stores them.
std::vector<std::string> AsStored(const Rect& f) { return {Twips(f.x), Twips(f.y), Twips(f.width), Twips(f.height)}; }

// Places beyond X's 16-bit coordinates, and sizes no window can have: the window is asked for the
// nearest it can take, on the side asked for (a place does not wrap around to the other side, though
// the window manager may keep a corner of it on the screen), and the frame stored is the one it
// really had, so nothing out of range persists.
TEST(Window, FramesOutOfRangeStoreTheFrameTheWindowHad) {
    const struct {
        const char* name;
        std::string ini;
        int side;  // the place lies beyond the screen's right and bottom edges (1), its left and top (-1)
    } cases[] = {
        {"far beyond the right", GeometryIni(600000, 600000, 3000, 2400), 1},
        {"the largest 32-bit place", GeometryIni(2147483647, 2147483647, 3000, 2400), 1},
        {"the smallest 32-bit place", GeometryIni(-2147483647, -2147483647, 3000, 2400), -1},
        {"a negative size", GeometryIni(1500, 1500, -6000, -4500), 0},
        {"no size", GeometryIni(1500, 1500, 0, 0), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        Prepare(app, c.ini);
        ASSERT_TRUE(Start(app));
        Rect f = {};
        const Rect screen = {0, 0, DisplayWidth(Dpy(), 0), DisplayHeight(Dpy(), 0)};
        EXPECT_TRUE(WaitUntil([&] {
            f = Frame(app.client);
            if (c.side > 0) return f.x > screen.width / 2 && f.y > screen.height / 2;
            if (c.side < 0) return f.x < 0 && f.y < 0;
            return f.x == 100 && f.y == 100;
        }, std::chrono::seconds(5))) << "the frame is at " << f.x << ", " << f.y;
        f = Frame(app.client);
        EXPECT_GT(f.width, 0);
        EXPECT_GT(f.height, 0);
        kill(app.pid, SIGTERM);
        ASSERT_TRUE(Exited(app));
        EXPECT_EQ(StoredFrame(app), AsStored(f));
    }
}

// Window scales and resolutions no screen has (GDK_SCALE=-2, GDK_DPI_SCALE=100 or 0.01, an
// Xft.dpi of 10000 or 1) count as not set: the frame is where the settings put it at 96 dots per
// inch and a scale of 1, and three starts and closes store it unchanged.
TEST(Window, ScalesOutOfRangeCountAsNotSet) {
    if (Scale() != 1) GTEST_SKIP() << "the run's own GDK_SCALE is the one in use";
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        const char* xftDpi;
    } cases[] = {
        {"GDK_SCALE=-2", {{"GDK_SCALE", "-2"}}, ""},
        {"GDK_SCALE=0", {{"GDK_SCALE", "0"}}, ""},
        {"GDK_DPI_SCALE=100", {{"GDK_DPI_SCALE", "100"}}, ""},
        {"GDK_DPI_SCALE=0.01", {{"GDK_DPI_SCALE", "0.01"}}, ""},
        {"Xft.dpi: 10000", {}, "10000"},
        {"Xft.dpi: 1", {}, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XftDpi desktop(c.xftDpi);
        App app;
        Prepare(app, GeometryIni(1500, 1650, 6000, 4500));
        for (int start = 0; start < 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            app.status = -1;
            ASSERT_TRUE(Start(app, c.env));
            EXPECT_TRUE(WaitUntil([&] { return FrameIs(app.client, 100, 110, 400, 300); }, std::chrono::seconds(5)))
                << Frame(app.client).x << ", " << Frame(app.client).y << " " << Frame(app.client).width << " x "
                << Frame(app.client).height;
            kill(app.pid, SIGTERM);
            ASSERT_TRUE(Exited(app));
            EXPECT_EQ(StoredFrame(app), (std::vector<std::string>{"1500", "1650", "6000", "4500"}));
        }
    }
}

struct Resolution {
    const char* name;
    const char* scale;  // GDK_DPI_SCALE: the screen resolution GDK reports is the Xft.dpi (96) times it
    const char* xftDpi;
    int twipsPerPixel;  // at a window scale of 1; the scale divides it
};

class Placement : public testing::TestWithParam<Resolution> {};

// The stored frame in twips is the outer frame in pixels of the screen's resolution, and a close
// stores it back unchanged.
TEST_P(Placement, FrameWhereTheSettingsPutItAndBackAgain) {
    const Resolution r = GetParam();
    XftDpi resources(r.xftDpi);
    App app;
    Prepare(app, GeometryIni(1440, 1200, 4320, 3600));
    ASSERT_TRUE(Start(app, {{"GDK_DPI_SCALE", r.scale}}));
    EXPECT_EQ(Property(app.client, "_NET_WM_NAME"), CAPTION);
    const int s = Scale(), x = 1440 * s / r.twipsPerPixel, y = 1200 * s / r.twipsPerPixel,
              w = 4320 * s / r.twipsPerPixel, h = 3600 * s / r.twipsPerPixel;
    bool placed = WaitUntil([&] { return FrameIs(app.client, x, y, w, h); });
    Rect f = Frame(app.client);
    EXPECT_TRUE(placed) << f.x << "," << f.y << " " << f.width << "x" << f.height;
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(Exited(app));
    EXPECT_EQ(app.status, 0);
    const std::string text = ReadFile(app.Ini());
    EXPECT_EQ(IniValue(text, "Window", "Left"), "1440");
    EXPECT_EQ(IniValue(text, "Window", "Top"), "1200");
    EXPECT_EQ(IniValue(text, "Window", "Width"), "4320");
    EXPECT_EQ(IniValue(text, "Window", "Height"), "3600");
}

INSTANTIATE_TEST_SUITE_P(Resolutions, Placement,
                         testing::Values(Resolution{"Dpi96", "1", "", 15}, Resolution{"DpiScale125", "1.25", "", 12},
                                         Resolution{"DpiScale150", "1.5", "", 10},
                                         Resolution{"XftDpi144", "1", "144", 10}),
                         [](const testing::TestParamInfo<Resolution>& info) { return std::string(info.param.name); });

// Six starts and closes keep the six values, and so does a frame the user dragged to any device
// pixel: the window neither moves nor shrinks from one day to the next.
TEST(Window, SixStartsAndClosesKeepTheSixValues) {
    const int s = Scale();
    App first;
    Prepare(first, GeometryIni(1500, 1500, 6000, 4500) + "Half=True\nFront=True\n");
    std::string expected = ReadFile(first.Ini());
    auto startAndClose = [&](const std::function<void(App&)>& meanwhile) {
        App app;
        app.folder = first.folder;
        ASSERT_TRUE(Start(app));
        meanwhile(app);
        kill(app.pid, SIGTERM);
        ASSERT_TRUE(Exited(app));
        const std::string text = ReadFile(app.Ini());
        for (const char* key : {"Left", "Top", "Width", "Height", "Half", "Front"})
            EXPECT_EQ(IniValue(text, "Window", key), IniValue(expected, "Window", key)) << key;
    };
    for (int run = 0; run < 6; ++run)
        startAndClose([&](App& app) {
            EXPECT_TRUE(WaitUntil([&] { return FrameIs(app.client, 100 * s, 100 * s, 400 * s, 300 * s); }))
                << Frame(app.client).x << "," << Frame(app.client).y << " " << Frame(app.client).width << "x"
                << Frame(app.client).height;
        });
    Rect dragged = {};
    startAndClose([&](App& app) {
        ASSERT_TRUE(WaitUntil([&] { return FrameIs(app.client, 100 * s, 100 * s, 400 * s, 300 * s); }));
        Rect f = Frame(app.client);
        // Odd numbers of device pixels, which a move in logical pixels would miss at a scale of 2.
        Drag(f.x + 40, f.y + 8, 11, 31);
        ASSERT_TRUE(WaitUntil([&] { return Frame(app.client).x == f.x + 11 && Frame(app.client).y == f.y + 31; }))
            << Frame(app.client).x << "," << Frame(app.client).y;
        dragged = Frame(app.client);
        expected = "[Window]\nLeft=" + Twips(f.x + 11) + "\nTop=" + Twips(f.y + 31) +
                   "\nWidth=6000\nHeight=4500\nHalf=True\nFront=True\n";
    });
    for (int run = 0; run < 2; ++run)
        startAndClose([&](App& app) {
            EXPECT_TRUE(WaitUntil([&] { return FrameIs(app.client, dragged.x, dragged.y, 400 * s, 300 * s); }));
        });
}

// GNOME's X11 session at 200 % sets no GDK_SCALE: its settings daemon hands GTK the window scale and
// a text resolution of 192 dots per inch, with 96 for logical pixels. The frame is as large as with
// GDK_SCALE=2, and when the user goes back to 100 % while the program runs, the picture fills the
// client area's new number of device pixels at once.
TEST(Window, DesktopScaleFromTheSettingsDaemon) {
    if (Scale() != 1) GTEST_SKIP() << "GDK_SCALE overrides the desktop's scale";
    XSettings desktop({{"Gdk/WindowScalingFactor", 2}, {"Gdk/UnscaledDPI", 96 * 1024}, {"Xft/DPI", 192 * 1024}});
    App app;
    Prepare(app, "");
    const std::filesystem::path picture = app.folder / "fixture.ppm";
    WritePpm(picture, FIXTURE_WIDTH, FIXTURE_HEIGHT, FixturePixel);
    WriteFile(app.Ini(), "[Picture]\nFileName=" + picture.string() +
                             "\n[Window]\nLeft=1500\nTop=1500\nWidth=6000\nHeight=4500\nHalf=True\nRate=100\n");
    ASSERT_TRUE(Start(app));
    EXPECT_TRUE(WaitUntil([&] { return FrameIs(app.client, 200, 200, 800, 600, 2); }))
        << Frame(app.client).width << "x" << Frame(app.client).height;
    long wrong = 0;
    EXPECT_TRUE(WaitUntil([&] { return (wrong = StretchErrors(ClientRect(app.client))) == 0; })) << wrong;
    desktop.Set({{"Gdk/WindowScalingFactor", 1}, {"Gdk/UnscaledDPI", 96 * 1024}, {"Xft/DPI", 96 * 1024}});
    EXPECT_TRUE(WaitUntil([&] { return ClientRect(app.client).width == 399; })) << ClientRect(app.client).width;
    EXPECT_TRUE(WaitUntil([&] { return (wrong = StretchErrors(ClientRect(app.client))) == 0; })) << wrong;
    kill(app.pid, SIGTERM);
    EXPECT_TRUE(Exited(app));
}

// In a German locale the stored twips use the decimal comma, and are read back with it: at 105.6
// dots per inch a pixel is 13.636... twips.
TEST(Window, GermanLocaleStoresAndReadsTheDecimalComma) {
    const std::map<std::string, std::string> german = {
        {"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}, {"GDK_DPI_SCALE", "1.1"}};
    App app;
    Prepare(app, GeometryIni(1364, 1364, 4091, 3273));  // 100, 100, 300 and 240 pixels
    ASSERT_TRUE(Start(app, german));
    const int s = Scale();
    EXPECT_TRUE(WaitUntil([&] { return FrameIs(app.client, 100 * s, 100 * s, 300 * s, 240 * s); }));
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(Exited(app));
    std::string text = ReadFile(app.Ini());
    EXPECT_EQ(IniValue(text, "Window", "Left"), "1363,636") << text;
    EXPECT_EQ(IniValue(text, "Window", "Width"), "4090,909") << text;
    App again;
    again.folder = app.folder;
    ASSERT_TRUE(Start(again, german));
    EXPECT_TRUE(WaitUntil([&] { return FrameIs(again.client, 100 * s, 100 * s, 300 * s, 240 * s); }));
    kill(again.pid, SIGTERM);
    EXPECT_TRUE(Exited(again));
}

// A position partly off the screen is applied unchanged once the window is shown (openbox pulls a
// first place back onto the screen).
TEST(Window, PositionOffTheScreenIsKept) {
    App app;
    Prepare(app, GeometryIni(-1500, 14250, 3000, 2400));
    ASSERT_TRUE(Start(app));
    EXPECT_TRUE(WaitUntil([&] { return FrameIs(app.client, -100, 950, 200, 160); }))
        << Frame(app.client).x << "," << Frame(app.client).y << " " << Frame(app.client).width << "x"
        << Frame(app.client).height;
}

// With no settings file beside it, a first run opens at the initial client size, and its close
// makes the configuration folder and stores the six keys there.
TEST(Window, FirstRunSettingsGoToTheConfigurationFolder) {
    App app;
    Prepare(app, "");
    ASSERT_TRUE(Start(app));
    Rect c = ClientRect(app.client);
    // The icon file's best image: 64 x 64 pixels with alpha, opaque where the figure is (the 32-pixel
    // map doubled: 2768 of its pixels) and clear around it.
    std::vector<unsigned long> icon = Cardinals(app.client, "_NET_WM_ICON", 2 + 64 * 64);
    ASSERT_EQ(icon.size(), 2u + 64 * 64);
    EXPECT_EQ(icon[0], 64u);
    EXPECT_EQ(icon[1], 64u);
    EXPECT_EQ(std::count_if(icon.begin() + 2, icon.end(), [](unsigned long p) { return (p >> 24) == 0xFF; }), 2768);
    EXPECT_EQ(std::count_if(icon.begin() + 2, icon.end(), [](unsigned long p) { return (p >> 24) == 0; }),
              64 * 64 - 2768);
    EXPECT_EQ(c.width, 131 * Scale());  // 1965 twips
    EXPECT_EQ(c.height, 79 * Scale());  // 1185 twips
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(Exited(app));
    EXPECT_FALSE(std::filesystem::exists(app.Ini()));
    const std::string text = ReadFile(app.folder / "home" / "config" / "lunoxa" / "Lunoxa.ini");
    for (const char* key : {"Top", "Left", "Width", "Height", "Half", "Front"})
        EXPECT_EQ(KeyCount(text, key), 1) << key << "\n" << text;
    EXPECT_EQ(IniValue(text, "Window", "Half"), "");
}

// A second start of the same file shows the refusal and ends; the first copy and the settings
// file are untouched. A copy of the program elsewhere runs beside it, and a crash frees the lock.
TEST(Instance, SecondCopyIsRefused) {
    App first;
    Prepare(first, GeometryIni(1500, 1500, 3000, 3000));
    ASSERT_TRUE(Start(first));
    const std::string before = ReadFile(first.Ini());
    WriteCounter writes(first.Ini());
    App second;
    second.folder = first.folder;
    ASSERT_TRUE(Start(second, {}, false));
    Window dialog = 0;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<Window> clients = ClientsOf(second.pid);
        dialog = clients.empty() ? 0 : clients[0];
        return dialog && Property(dialog, "_NET_WM_NAME") == "複数起動不可";
    }));
    std::vector<std::string> type = AtomList(dialog, "_NET_WM_WINDOW_TYPE");
    EXPECT_FALSE(type.empty() || type[0] != "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_FALSE(Exited(second, std::chrono::seconds(1)));  // waits for the user
    Key("Return");
    ASSERT_TRUE(Exited(second));
    EXPECT_EQ(second.status, 0);
    EXPECT_FALSE(Exited(first, std::chrono::milliseconds(300)));
    EXPECT_EQ(writes.Count(), 0);
    EXPECT_EQ(ReadFile(first.Ini()), before);

    App elsewhere;
    Prepare(elsewhere, "");
    ASSERT_TRUE(Start(elsewhere));
    kill(elsewhere.pid, SIGTERM);
    EXPECT_TRUE(Exited(elsewhere));
    // A copy that dies leaves no lock behind: the next start runs.
    kill(first.pid, SIGKILL);
    ASSERT_TRUE(Exited(first));
    App after;
    after.folder = first.folder;
    ASSERT_TRUE(Start(after));
    kill(after.pid, SIGTERM);
    EXPECT_TRUE(Exited(after));
}

TEST(Start, WithoutAnXDisplayItSaysSoAndFails) {
    App app;
    Prepare(app, "");
    ASSERT_TRUE(Start(app, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-0"}}, false));
    ASSERT_TRUE(Exited(app));
    EXPECT_EQ(app.status, 1);
    EXPECT_NE(ReadFile(app.folder / "output.log").find("X display"), std::string::npos);
}

}  // namespace
