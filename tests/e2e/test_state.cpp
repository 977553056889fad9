// What the window restores at start and stores when it closes, as the settings file shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "harness.h"

using namespace e2e;

namespace {

// Runs the program against settings files written for each case and checks both directions: what
// the window takes from the file at start, and what a close writes back. A typical test prepares a
// folder, starts the program, changes the window, closes it, then reads the file or starts again
// in the same folder. The file may be judged only after the process has ended, which is why the
// closing step waits for the exit. Positions are in pixels in the tests and in twips in the file.
std::string GeometryIni(int left, int top, int width, int height) {
    return "[Window]\r\nTop=" + Twips(top) + "\r\nLeft=" + Twips(left) + "\r\nWidth=" + Twips(width) +
           "\r\nHeight=" + Twips(height) + "\r\n";
}

// Takes a size where the RECT holds edges: 10, 20, 300, 200 matches a frame whose right is 310 and
// bottom 220.
bool FrameIs(HWND window, int left, int top, int width, int height) {
    RECT r = FrameOf(window);
    return r.left == left && r.top == top && r.right - r.left == width && r.bottom - r.top == height;
}

// Waits for the process to end, so that a caller reading the settings file next sees the finished
// result of the close.
void Close(App& app) {
    PostMessageW(app.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Exited(app));
    Finish(app);
}

TEST(Restore, StoredGeometryPlacesTheWindowExactly) {
    App app = Start(PrepareFolder(GeometryIni(10, 20, 300, 200)));
    ASSERT_TRUE(app.window);
    EXPECT_TRUE(FrameIs(app.window, 10, 20, 300, 200));
    Close(app);
}

TEST(Restore, WhatIsStoredOpensTheSameWindowNextTime) {
    std::wstring folder = PrepareFolder();
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    SetWindowPos(app.window, nullptr, 33, 44, 321, 210, SWP_NOZORDER | SWP_NOACTIVATE);
    // The window belongs to another process, so the move is waited for; a close before it took
    // effect could store the old frame.
    ASSERT_TRUE(WaitUntil([&] { return FrameIs(app.window, 33, 44, 321, 210); }));
    Close(app);
    // Compares the whole file, which fixes the order of the keys as well: Top comes before Left,
    // and modes that are off are stored as empty values.
    EXPECT_EQ(ReadBytes(folder + L"\\Lunoxa.ini"),
              "[Window]\r\nTop=" + Twips(44) + "\r\nLeft=" + Twips(33) + "\r\nWidth=" + Twips(321) +
                  "\r\nHeight=" + Twips(210) + "\r\nHalf=\r\nFront=\r\n");
    App again = Start(folder);
    ASSERT_TRUE(again.window);
    EXPECT_TRUE(FrameIs(again.window, 33, 44, 321, 210));
    Close(again);
}

// The default height is measured from a first run without settings instead of being written here,
// so the test holds for whatever default the program picks.
TEST(Restore, OnlyWidthKeepsTheDefaultPlaceAndHeight) {
    App plain = Start(PrepareFolder());
    ASSERT_TRUE(plain.window);
    RECT initial = FrameOf(plain.window);
    Close(plain);
    App app = Start(PrepareFolder("[Window]\r\nWidth=" + Twips(400) + "\r\n"));
    ASSERT_TRUE(app.window);
    RECT r = FrameOf(app.window);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, initial.bottom - initial.top);
    Close(app);
}

TEST(Restore, MinimisedCloseStoresTheNormalFrame) {
    std::wstring folder = PrepareFolder(GeometryIni(50, 60, 300, 200));
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    ShowWindow(app.window, SW_MINIMIZE);
    // Only a window that is really minimised puts the case to the test: its frame at that moment
    // is not the 300 by 200 that must be stored.
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(app.window) != 0; }));
    Close(app);
    App again = Start(folder);
    ASSERT_TRUE(again.window);
    EXPECT_TRUE(FrameIs(again.window, 50, 60, 300, 200));
    Close(again);
}

// Even "False" and "no" switch a mode on, since only an empty value means off. The close then
// writes both back as True.
TEST(Restore, ModesComeBackAndAnyTextCountsAsSet) {
    std::wstring folder = PrepareFolder("[Window]\r\nHalf=False\r\nFront=no\r\nRate=40\r\n");
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    BYTE alpha = 0;
    DWORD flags = 0;
    GetLayeredWindowAttributes(app.window, nullptr, &alpha, &flags);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
    // 40 percent of 255 is 102.
    EXPECT_EQ(alpha, 102);
    EXPECT_TRUE(GetWindowLongW(app.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    Close(app);
    std::string ini = ReadBytes(folder + L"\\Lunoxa.ini");
    EXPECT_NE(ini.find("Half=True\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Front=True\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Rate=40\r\n"), std::string::npos) << ini;
}

TEST(Restore, TheUsersLinesSurviveAClose) {
    const std::string mine =
        "; my settings\r\n[Picture]\r\nFileName=C:\\nowhere\\a.png\r\n[Other]\r\nx=1\r\n[Window]\r\nRate=60\r\n";
    std::wstring folder = PrepareFolder(mine);
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    Close(app);
    std::string ini = ReadBytes(folder + L"\\Lunoxa.ini");
    // The last piece spans the section's header and its Rate line, so keys added by the close must
    // not come between the two.
    for (const char* line : {"; my settings\r\n", "[Picture]\r\nFileName=C:\\nowhere\\a.png\r\n", "[Other]\r\nx=1\r\n",
                             "[Window]\r\nRate=60\r\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\nin\n" << ini;
}

// The stored numbers are read in the user's locale: a German one uses a decimal comma. This case
// runs only in the German run of the suite.
TEST(GermanLocale, StoredGeometryWithADecimalComma) {
    wchar_t separator[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    // With a decimal point in the locale the two numbers below would swap roles, so the case stops
    // here with a hint on how to run it.
    ASSERT_STREQ(separator, L",") << "run this case with LANG=de_DE.UTF-8";
    std::wstring folder = PrepareFolder("[Window]\r\nLeft=" + Twips(10) + ",4\r\nTop=" + Twips(20) + ".6\r\n");
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    RECT start = FrameOf(app.window);
    EXPECT_EQ(start.left, 10);  // 150,4 twips read as 150
    EXPECT_NE(start.top, 20);   // 300.6 is no number here: the default place stays
    SetWindowPos(app.window, nullptr, 33, 44, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitUntil([&] { return FrameOf(app.window).left == 33; }));
    Close(app);
    App again = Start(folder);
    ASSERT_TRUE(again.window);
    // The frame stored under this locale must also be readable under it, so the second start
    // checks that writing and reading agree.
    EXPECT_EQ(FrameOf(again.window).left, 33);
    EXPECT_EQ(FrameOf(again.window).top, 44);
    Close(again);
}

TEST(Restore, ReadOnlySettingsAreReadAndLeftAsTheyWere) {
    const std::string mine = "[Window]\r\nHalf=True\r\nRate=100\r\nLeft=" + Twips(40) + "\r\n";
    std::wstring folder = PrepareFolder(mine);
    std::wstring ini = folder + L"\\Lunoxa.ini";
    // Here the file itself is locked, not its folder, so it can be neither rewritten nor replaced.
    Unchangeable unchangeable(ini);
    if (!unchangeable.set) GTEST_SKIP() << "this file system cannot make a file unchangeable";
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    EXPECT_EQ(FrameOf(app.window).left, 40);
    // Moves the window so that its state differs from the file; otherwise unchanged bytes would
    // prove little.
    SetWindowPos(app.window, nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessageW(app.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Exited(app));
    EXPECT_TRUE(WindowsOf(app.process.dwProcessId, L"#32770").empty());  // no message
    Finish(app);
    EXPECT_EQ(ReadBytes(ini), mine);
}

TEST(Restore, AFolderThatCannotBeWrittenLosesTheStateSilently) {
    std::wstring folder = PrepareFolder();
    // Locked only after the folder has been prepared, since nothing new can be made in it from
    // here on.
    Unchangeable unchangeable(folder);
    if (!unchangeable.set) GTEST_SKIP() << "this file system cannot make a folder unchangeable";
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    PostMessageW(app.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Exited(app));
    Finish(app);
    // Invalid attributes mean that no settings file came into being; the close has still ended the
    // program normally.
    EXPECT_EQ(GetFileAttributesW((folder + L"\\Lunoxa.ini").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
