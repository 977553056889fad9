// Every way of closing ends the program: the Close item, the close button, the control menu,
// Alt+F4, and the session ending, also while the context menu is open.
#include <gtest/gtest.h>

#include "harness.h"

using namespace e2e;

namespace {

// The close button's place, found by asking the window what lies under points of its caption row.
bool FindCloseButton(HWND window, POINT& at) {
    RECT frame = {};
    GetWindowRect(window, &frame);
    for (int y = frame.top + 1; y < frame.top + 40; ++y)
        for (int x = frame.right - 1; x > frame.right - 80; --x)
            if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
                at = {x - 3, y + 3};
                return SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)) == HTCLOSE;
            }
    return false;
}

void ByCloseItem(App& run) {
    POINT at = ClientCentre(run.window);
    ClickAt(at.x, at.y, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    ASSERT_TRUE(WaitUntil([&] { return !WindowsOf(run.process.dwProcessId, L"#32768").empty(); }));
    PressKey(VK_UP);  // from no selection, Up selects the last item: Close
    PressKey(VK_RETURN);
}

void ByCloseButton(App& run) {
    POINT at = {};
    ASSERT_TRUE(FindCloseButton(run.window, at));
    ClickAt(at.x, at.y, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
}

void ByControlMenu(App& run) { PostMessageW(run.window, WM_SYSCOMMAND, SC_CLOSE, 0); }

void ByAltF4(App& run) {
    SetForegroundWindow(run.window);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == run.window; }));
    PressKeys({VK_MENU, VK_F4});
}

void BySessionEnd(App& run) {
    EXPECT_NE(SendMessageW(run.window, WM_QUERYENDSESSION, 0, 0), 0);  // never refuses the end of the session
    SendMessageW(run.window, WM_ENDSESSION, TRUE, 0);
}

// The session ends while the context menu is open, so that the menu's own message loop gets the
// end of the session.
void BySessionEndWithMenuOpen(App& run) {
    POINT at = ClientCentre(run.window);
    ClickAt(at.x, at.y, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    ASSERT_TRUE(WaitUntil([&] { return !WindowsOf(run.process.dwProcessId, L"#32768").empty(); }));
    BySessionEnd(run);
}

struct Way {
    const char* name;
    void (*close)(App&);
};

class Closing : public testing::TestWithParam<Way> {};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Each way of closing ends the program and stores the six keys once, in their order.
TEST_P(Closing, EndsTheProgramAndStoresTheState) {
    std::wstring folder = PrepareFolder();
    App run = Start(folder);
    ASSERT_TRUE(run.window);
    GetParam().close(run);
    EXPECT_TRUE(Exited(run)) << GetParam().name;
    Finish(run);
    std::string ini = ReadBytes(folder + L"\\Lunoxa.ini");
    size_t last = 0;
    for (const char* key : {"[Window]\r\n", "\nTop=", "\nLeft=", "\nWidth=", "\nHeight=", "\nHalf=\r\n", "\nFront=\r\n"}) {
        EXPECT_EQ(Count(ini, key), 1u) << key << " in\n" << ini;
        EXPECT_GE(ini.find(key), last) << key;
        last = ini.find(key);
    }
}

const Way ways[] = {{"CloseItem", ByCloseItem},     {"CloseButton", ByCloseButton}, {"ControlMenu", ByControlMenu},
                    {"AltF4", ByAltF4},             {"SessionEnd", BySessionEnd},
                    {"SessionEndWithMenuOpen", BySessionEndWithMenuOpen}};

INSTANTIATE_TEST_SUITE_P(Ways, Closing, testing::ValuesIn(ways),
                         [](const testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

}  // namespace
