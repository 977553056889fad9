// Every way of closing stores the six keys exactly once and ends the program: the Close item, the
// window manager's close, Alt+F4, and SIGTERM, SIGHUP and SIGINT.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>

#include "harness.h"
#include "platform/profile_portable.h"

using namespace lx;

namespace {

struct Way {
    const char* name;
    std::function<void(App&)> close;
};

void ByCloseItem(App& app) {
    Rect c = ClientRect(app.client);
    Click(c.x + c.width / 2, c.y + c.height / 2, 3);
    ASSERT_TRUE(WaitUntil([] { return !PopupsNow().empty(); }));
    Key("Up");  // from no selection, Up selects the last item: 閉じる
    Key("Return");
}

void ByWindowManager(App& app) { SendCloseRequest(app.client); }

void ByAltF4(App& app) {
    // openbox gives a new window the focus.
    ASSERT_TRUE(WaitUntil([&] { return Focused(app.client); }));
    Key("F4", "Alt_L");
}

// The completed writes one profile write makes to a settings file of this size, in this folder.
int WritesPerValue(const App& app) {
    std::filesystem::path scratch = app.folder / "Scratch.ini";
    WriteFile(scratch, ReadFile(app.Ini()));
    WriteCounter counter(scratch);
    profile::WriteString("Window", "Top", "1", scratch.c_str());
    return counter.Count();
}

class Closing : public testing::TestWithParam<Way> {};

TEST_P(Closing, StoresTheSixKeysOnce) {
    App app;
    Prepare(app, "[Window]\nLeft=1500\nTop=1650\nWidth=3000\nHeight=2400\nHalf=yes\n");
    ASSERT_TRUE(Start(app));
    ASSERT_TRUE(WaitUntil([&] { return Frame(app.client).x == 100 && Frame(app.client).y == 110; }));
    const int perValue = WritesPerValue(app);
    ASSERT_GT(perValue, 0);
    WriteCounter writes(app.Ini());
    GetParam().close(app);
    ASSERT_TRUE(Exited(app));
    EXPECT_EQ(app.status, 0);
    EXPECT_EQ(writes.Count(), 6 * perValue);
    const std::string text = ReadFile(app.Ini());
    for (const char* key : {"Top", "Left", "Width", "Height", "Half", "Front"})
        EXPECT_EQ(KeyCount(text, key), 1) << key << "\n" << text;
    EXPECT_EQ(IniValue(text, "Window", "Left"), "1500");
    EXPECT_EQ(IniValue(text, "Window", "Top"), "1650");
    EXPECT_EQ(IniValue(text, "Window", "Width"), "3000");
    EXPECT_EQ(IniValue(text, "Window", "Height"), "2400");
    EXPECT_EQ(IniValue(text, "Window", "Half"), "True");
    EXPECT_EQ(IniValue(text, "Window", "Front"), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, Closing,
                         testing::Values(Way{"CloseItem", ByCloseItem}, Way{"WindowManager", ByWindowManager},
                                         Way{"AltF4", ByAltF4}, Way{"Sigterm", [](App& a) { kill(a.pid, SIGTERM); }},
                                         Way{"Sighup", [](App& a) { kill(a.pid, SIGHUP); }},
                                         Way{"Sigint", [](App& a) { kill(a.pid, SIGINT); }}),
                         [](const testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

}  // namespace
