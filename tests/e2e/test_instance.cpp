// Only one copy runs: a second start shows the refusal and leaves the first copy as it was.
#include <gtest/gtest.h>

#include "harness.h"

using namespace e2e;

namespace {

HWND RefusalOf(const App& run) {
    std::vector<HWND> boxes = WindowsOf(run.process.dwProcessId, L"#32770");
    return boxes.empty() ? nullptr : boxes.front();
}

std::wstring BoxText(HWND box) {
    wchar_t text[512];
    int length = GetDlgItemTextW(box, 0xFFFF, text, 512);
    return std::wstring(text, length > 0 ? length : 0);
}

TEST(Instance, SecondStartIsRefusedAndTheFirstStays) {
    std::wstring folder = PrepareFolder();
    App first = Start(folder);
    ASSERT_TRUE(first.window);
    App second = Launch(folder);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = RefusalOf(second)) != nullptr; }));
    EXPECT_EQ(Utf8(TextOf(box)), "複数起動不可");
    EXPECT_EQ(Utf8(BoxText(box)), "既に起動しています");
    EXPECT_TRUE(WindowsOf(second.process.dwProcessId, L"Lunoxa").empty());
    EXPECT_TRUE(GetFileAttributesW((folder + L"\\Lunoxa.ini").c_str()) == INVALID_FILE_ATTRIBUTES);

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Exited(second));
    EXPECT_FALSE(Exited(first, 0));
    EXPECT_TRUE(IsWindowVisible(first.window));
    Finish(second);
    Finish(first);
}

TEST(Instance, AShownRefusalDoesNotOutliveTheFirstCopy) {
    std::wstring folder = PrepareFolder();
    App first = Start(folder);
    ASSERT_TRUE(first.window);
    App second = Launch(folder);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = RefusalOf(second)) != nullptr; }));
    Finish(first);
    App third = Start(folder);  // the second copy still shows its message
    EXPECT_TRUE(third.window);
    Finish(third);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Exited(second));
    Finish(second);
}

}  // namespace
