// The entry routine: the settings path, the refusal of a second copy, and the window's caption text.
#include <gtest/gtest.h>

#include "app/app.h"
#include "platform/platform_fake.h"
#include "window/form1.h"

namespace {

// Checks MakeIniPath, CaptionText and Main without a real window. The path and entry tests run on
// the fake platform, which a test resets first and then adjusts, for instance with another
// separator or a copy already running. Main's effects are read back from IniPath and from the
// fake's list of calls, kept as text in the order they were made.
struct IniPathCase {
    const char* folder;
    const char* expected;
};

TEST(IniPath, FollowsTheExecutableFolder) {
    const IniPathCase cases[] = {
        {"C:\\Tools", "C:\\Tools\\Lunoxa.ini"},
        {"D:\\", "D:\\Lunoxa.ini"},
        {"\\\\server\\share\\ぽぬ", "\\\\server\\share\\ぽぬ\\Lunoxa.ini"},
        {"C:\\a/", "C:\\a/\\Lunoxa.ini"},  // only a backslash counts as the separator
    };
    fake::Reset();
    for (const IniPathCase& c : cases) EXPECT_EQ(MakeIniPath(c.folder), c.expected) << c.folder;
}

// A folder that already ends in the separator gets no second one: "/" gives "/Lunoxa.ini".
TEST(IniPath, JoinsWithThePlatformsSeparator) {
    const IniPathCase cases[] = {
        {"/home/u/.config/lunoxa", "/home/u/.config/lunoxa/Lunoxa.ini"},
        {"/", "/Lunoxa.ini"},
        {"/opt/a\\", "/opt/a\\/Lunoxa.ini"},  // a backslash is part of a Linux file name
    };
    fake::Reset();
    fake::Get().pathSeparator = '/';
    for (const IniPathCase& c : cases) EXPECT_EQ(MakeIniPath(c.folder), c.expected) << c.folder;
}

// The minor number is padded to two digits but not cut: 1 becomes 01 and 123 stays 123.
TEST(Caption, ShowsMajorAndTwoMinorDigits) {
    EXPECT_EQ(CaptionText(1, 1), "ぽぬ画像半透明化 Ver1.01");
    EXPECT_EQ(CaptionText(1, 12), "ぽぬ画像半透明化 Ver1.12");
    EXPECT_EQ(CaptionText(1, 123), "ぽぬ画像半透明化 Ver1.123");
    EXPECT_EQ(CaptionText(2, 0), "ぽぬ画像半透明化 Ver2.00");
}

TEST(Main, SecondCopyShowsOnlyTheRefusal) {
    fake::Reset();
    fake::Get().previousInstance = true;
    fake::Get().exeFolder = "D:\\";
    Main();
    EXPECT_EQ(IniPath, "D:\\Lunoxa.ini");  // set even when refusing
    EXPECT_EQ(fake::Get().appTitle, "Lunoxa");
    const std::vector<std::string> expected = {"PreviousInstance()", "ShowMessage(既に起動しています,複数起動不可,64)"};
    // Comparing the whole list also proves that no form was loaded or shown.
    EXPECT_EQ(fake::Get().calls, expected);
    EXPECT_FALSE(fake::Get().loaded);
}

TEST(Main, FirstCopyLoadsThenShowsTheWindow) {
    fake::Reset();
    Main();
    EXPECT_EQ(IniPath, "C:\\Tools\\Lunoxa.ini");
    const std::vector<std::string>& calls = fake::Get().calls;
    // Asserted because the next lines index the list.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "PreviousInstance()");
    EXPECT_EQ(calls[1], "LoadForm()");
    EXPECT_TRUE(fake::CallsStartingWith("ShowMessage").empty());
    auto load = std::find(calls.begin(), calls.end(), "LoadForm()");
    auto show = std::find(calls.begin(), calls.end(), "ShowForm()");
    EXPECT_LT(load, show);
}

}  // namespace
