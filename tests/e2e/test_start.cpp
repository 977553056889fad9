// The window as the user who started the program meets it: active and reached by the keyboard,
// also when restored always on top, and shown as the start asked (minimised, maximised, normal),
// keeping its stored normal frame either way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "harness.h"

using namespace e2e;

namespace {

struct Settings {
    const char* name;
    const char* window;  // lines of the [Window] section
};

void PrintTo(const Settings& settings, std::ostream* out) { *out << settings.name; }

class StartActive : public testing::TestWithParam<Settings> {};

// The caption is active and the window is the foreground one; Alt+F4 closes it at once.
TEST_P(StartActive, CaptionActiveAndAltF4Closes) {
    std::wstring folder = PrepareFolder(std::string("[Window]\r\n") + GetParam().window);
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == app.window; }))
        << "foreground is " << Utf8(ClassOf(GetForegroundWindow()));
    // The active window of its thread draws its caption active; the focus window takes the keys.
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(app.window, nullptr), &thread));
    EXPECT_EQ(thread.hwndActive, app.window);
    EXPECT_EQ(thread.hwndFocus, app.window);
    PressKeys({VK_MENU, VK_F4});
    EXPECT_TRUE(Exited(app, std::chrono::seconds(5))) << "Alt+F4 did not close the window";
    Finish(app);
    EXPECT_NE(ReadBytes(folder + L"\\Lunoxa.ini").find("Front="), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Start, StartActive,
                         testing::Values(Settings{"Plain", ""}, Settings{"Front", "Front=True\r\n"},
                                         Settings{"HalfFront", "Half=True\r\nRate=80\r\nFront=True\r\n"}),
                         [](const testing::TestParamInfo<Settings>& info) { return std::string(info.param.name); });

struct Show {
    const char* name;
    WORD command;
    bool iconic, zoomed;
    const char* window;
};

void PrintTo(const Show& show, std::ostream* out) { *out << show.name; }

class StartShown : public testing::TestWithParam<Show> {};

// Shown as asked; closed so, the stored frame is the normal one it opened at; started so again
// and restored, it stands at that frame.
TEST_P(StartShown, AsAskedKeepingTheStoredFrame) {
    const Show& show = GetParam();
    const std::string stored = "Top=" + Twips(60) + "\r\nLeft=" + Twips(50) + "\r\nWidth=" + Twips(300) +
                               "\r\nHeight=" + Twips(200) + "\r\n";
    std::wstring folder = PrepareFolder("[Window]\r\n" + stored + show.window);
    App app = LaunchShown(folder, show.command);
    ASSERT_TRUE(WaitForWindow(app));
    EXPECT_TRUE(WaitUntil([&] { return (IsIconic(app.window) != 0) == show.iconic; }));
    EXPECT_EQ(IsZoomed(app.window) != 0, show.zoomed);
    PostMessageW(app.window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Exited(app));
    Finish(app);
    std::string ini = ReadBytes(folder + L"\\Lunoxa.ini");
    EXPECT_NE(ini.find(stored), std::string::npos) << ini;

    App again = LaunchShown(folder, show.command);
    ASSERT_TRUE(WaitForWindow(again));
    ShowWindow(again.window, SW_RESTORE);
    EXPECT_TRUE(WaitUntil([&] {
        RECT r = FrameOf(again.window);
        return !IsIconic(again.window) && !IsZoomed(again.window) && r.left == 50 && r.top == 60 &&
               r.right - r.left == 300 && r.bottom - r.top == 200;
    }));
    Finish(again);
}

INSTANTIATE_TEST_SUITE_P(Start, StartShown,
                         testing::Values(Show{"Minimised", SW_SHOWMINNOACTIVE, true, false, ""},
                                         Show{"MinimisedFront", SW_SHOWMINNOACTIVE, true, false, "Front=True\r\n"},
                                         Show{"Maximised", SW_SHOWMAXIMIZED, false, true, ""},
                                         Show{"Normal", SW_SHOWNORMAL, false, false, ""}),
                         [](const testing::TestParamInfo<Show>& info) { return std::string(info.param.name); });

}  // namespace
