// The window's definition and events against the recording stand-in: menu, mouse presses, closing.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/platform_fake.h"
#include "temp_ini.h"
#include "window/form1.h"

namespace {

void Open() {
    fake::Reset();
    static TempIni ini;  // no settings file: every read yields its default
    IniPath = (ini.folder / "Lunoxa.ini").string();
    platform::LoadForm();
}

TEST(Menu, HoldsTheSixItemsInOrder) {
    Open();
    const std::vector<std::pair<int, std::string>> expected = {
        {M_ALL, "白色を透明に"}, {M_HALF, "全体を半透明に"}, {M_SEP1, "-"},
        {M_FRONT, "常に手前に表示"}, {M_SEP2, "-"}, {M_END, "閉じる"},
    };
    EXPECT_EQ(fake::Get().menu, expected);
    // The three modes carry marks; closing is a plain command.
    const std::vector<int> marked = {M_ALL, M_HALF, M_FRONT};
    EXPECT_EQ(fake::Get().marked, marked);
    // A first run opens in white-key mode, not on top.
    EXPECT_TRUE(platform::IsChecked(M_ALL));
    EXPECT_FALSE(platform::IsChecked(M_HALF));
    EXPECT_FALSE(platform::IsChecked(M_FRONT));
}

TEST(Window, OpensWithVersionedCaptionOnWhite) {
    Open();
    std::vector<std::string> captions = fake::CallsStartingWith("SetCaption");
    std::vector<std::string> colours = fake::CallsStartingWith("SetBackColor");
    // The initial look first, then the opening sequence replaces it.
    const std::vector<std::string> expectedCaptions = {"SetCaption(ぽぬ画像半透明化)",
                                                       "SetCaption(ぽぬ画像半透明化 Ver1.01)"};
    const std::vector<std::string> expectedColours = {"SetBackColor(C0C0C0)", "SetBackColor(FFFFFF)"};
    EXPECT_EQ(captions, expectedCaptions);
    EXPECT_EQ(colours, expectedColours);
}

TEST(Window, InitialClientAreaIsSetFirst) {
    Open();
    const std::vector<std::string>& calls = fake::Get().calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "LoadForm()");
    EXPECT_EQ(calls[1], "SetClientSize(1965,1185)");
}

TEST(Menu, OnlyTheRightButtonOpensIt) {
    const struct {
        int button;
        bool opens;
    } cases[] = {{BUTTON_LEFT, false}, {BUTTON_RIGHT, true}, {BUTTON_MIDDLE, false}, {3, false}, {0, false}};
    for (const auto& c : cases) {
        Open();
        fake::Get().calls.clear();
        Form1_MouseDown(c.button);
        EXPECT_EQ(fake::CallsStartingWith("PopupMenu").size(), c.opens ? 1u : 0u) << c.button;
    }
}

TEST(Closing, CloseItemUnloadsOnceInsideThePopup) {
    Open();
    fake::Get().chosenItem = M_END;
    Form1_MouseDown(BUTTON_RIGHT);
    EXPECT_TRUE(fake::Get().unloaded);
    EXPECT_EQ(fake::CallsStartingWith("Destroy").size(), 1u);
    platform::UnloadForm();  // a later close request finds no window
    EXPECT_EQ(fake::CallsStartingWith("Destroy").size(), 1u);
}

}  // namespace
