// The window as the user finds it: caption, the frame where the settings put it at two screen
// resolutions, the settings file's place and round trip, one copy only, and no display at all.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"

using namespace lx;

namespace {

const char CAPTION[] = "ぽぬ画像半透明化 Ver1.01";

std::string GeometryIni(int left, int top, int width, int height) {
    return "[Window]\nLeft=" + std::to_string(left) + "\nTop=" + std::to_string(top) +
           "\nWidth=" + std::to_string(width) + "\nHeight=" + std::to_string(height) + "\n";
}

bool FrameIs(Window client, int x, int y, int width, int height) {
    Rect f = Frame(client);
    return f.x == x && f.y == y && f.width == width && f.height == height;
}

struct Resolution {
    const char* scale;  // GDK_DPI_SCALE: the screen resolution GDK reports is 96 times it
    int twipsPerPixel;
};

class Placement : public testing::TestWithParam<Resolution> {};

// The stored frame in twips is the outer frame in pixels of the screen's resolution, and a close
// stores it back unchanged.
TEST_P(Placement, FrameWhereTheSettingsPutItAndBackAgain) {
    const Resolution r = GetParam();
    App app;
    Prepare(app, GeometryIni(1440, 1200, 4320, 3600));
    ASSERT_TRUE(Start(app, {{"GDK_DPI_SCALE", r.scale}}));
    EXPECT_EQ(Property(app.client, "_NET_WM_NAME"), CAPTION);
    const int x = 1440 / r.twipsPerPixel, y = 1200 / r.twipsPerPixel, w = 4320 / r.twipsPerPixel,
              h = 3600 / r.twipsPerPixel;
    bool placed = WaitUntil([&] { return FrameIs(app.client, x, y, w, h); });
    Rect f = Frame(app.client);
    EXPECT_TRUE(placed) << f.x << "," << f.y << " " << f.width << "x" << f.height;
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(app.Ended());
    EXPECT_EQ(app.status, 0);
    const std::string text = ReadFile(app.Ini());
    EXPECT_EQ(IniValue(text, "Window", "Left"), "1440");
    EXPECT_EQ(IniValue(text, "Window", "Top"), "1200");
    EXPECT_EQ(IniValue(text, "Window", "Width"), "4320");
    EXPECT_EQ(IniValue(text, "Window", "Height"), "3600");
}

INSTANTIATE_TEST_SUITE_P(Resolutions, Placement, testing::Values(Resolution{"1", 15}, Resolution{"1.25", 12}));

// In a German locale the stored twips use the decimal comma, and are read back with it: at 105.6
// dots per inch a pixel is 13.636... twips.
TEST(Window, GermanLocaleStoresAndReadsTheDecimalComma) {
    const std::map<std::string, std::string> german = {
        {"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}, {"GDK_DPI_SCALE", "1.1"}};
    App app;
    Prepare(app, GeometryIni(1364, 1364, 4091, 3273));  // 100, 100, 300 and 240 pixels
    ASSERT_TRUE(Start(app, german));
    EXPECT_TRUE(WaitUntil([&] { return FrameIs(app.client, 100, 100, 300, 240); }));
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(app.Ended());
    std::string text = ReadFile(app.Ini());
    EXPECT_EQ(IniValue(text, "Window", "Left"), "1363,636") << text;
    EXPECT_EQ(IniValue(text, "Window", "Width"), "4090,909") << text;
    App again;
    again.folder = app.folder;
    ASSERT_TRUE(Start(again, german));
    EXPECT_TRUE(WaitUntil([&] { return FrameIs(again.client, 100, 100, 300, 240); }));
    kill(again.pid, SIGTERM);
    EXPECT_TRUE(again.Ended());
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
    EXPECT_EQ(c.width, 131);  // 1965 twips
    EXPECT_EQ(c.height, 79);  // 1185 twips
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(app.Ended());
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
    EXPECT_FALSE(second.Ended(1));  // waits for the user
    Key("Return");
    ASSERT_TRUE(second.Ended());
    EXPECT_EQ(second.status, 0);
    EXPECT_FALSE(first.Ended(0.3));
    EXPECT_EQ(writes.Count(), 0);
    EXPECT_EQ(ReadFile(first.Ini()), before);

    App elsewhere;
    Prepare(elsewhere, "");
    ASSERT_TRUE(Start(elsewhere));
    kill(elsewhere.pid, SIGTERM);
    EXPECT_TRUE(elsewhere.Ended());
    // A copy that dies leaves no lock behind: the next start runs.
    kill(first.pid, SIGKILL);
    ASSERT_TRUE(first.Ended());
    App after;
    after.folder = first.folder;
    ASSERT_TRUE(Start(after));
    kill(after.pid, SIGTERM);
    EXPECT_TRUE(after.Ended());
}

TEST(Start, WithoutAnXDisplayItSaysSoAndFails) {
    App app;
    Prepare(app, "");
    ASSERT_TRUE(Start(app, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-0"}}, false));
    ASSERT_TRUE(app.Ended());
    EXPECT_EQ(app.status, 1);
    EXPECT_NE(ReadFile(app.folder / "output.log").find("X display"), std::string::npos);
}

}  // namespace
