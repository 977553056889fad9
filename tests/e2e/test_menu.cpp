// The context menu: a real right press opens the six items at the cursor; other presses open nothing.
#include <gtest/gtest.h>

#include "harness.h"
#include "resources/texts.h"

using namespace e2e;

namespace {

// Sends mouse and key input to the running program and looks for a popup menu window that belongs
// to its process. The first test also checks how the popup looks: it captures the open menu,
// closes it, has a thread of this process open a matching menu at the same point, and compares the
// two captures pixel by pixel. The program's popup must be gone before the second one opens, since
// both cover the same part of the screen. The other tests wait a fixed time after the input and
// expect no popup.
std::wstring Wide(const char* utf8) {
    wchar_t text[256];
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text, 256);
    return std::wstring(text, length > 0 ? length - 1 : 0);
}

// #32768 is the class Windows gives popup menus in every process, so only the process id tells the
// program's menu from the reference one.
HWND PopupOf(DWORD processId) {
    std::vector<HWND> popups = WindowsOf(processId, L"#32768");
    return popups.empty() ? nullptr : popups.front();
}

RECT RectOf(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

// The same six items as the program's menu as a first run has them, opened by this process at the given point, so that
// its pixels show what the program's popup must look like.
struct ReferencePopup {
    POINT at;
    static DWORD WINAPI Thread(LPVOID param) {
        ReferencePopup* self = static_cast<ReferencePopup*>(param);
        // TrackPopupMenu needs an owner window that belongs to the calling thread; this one is
        // never shown.
        HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 1, Wide(TEXT_MENU_ALL).c_str());
        AppendMenuW(menu, MF_STRING, 2, Wide(TEXT_MENU_HALF).c_str());
        AppendMenuW(menu, MF_SEPARATOR, 3, nullptr);
        AppendMenuW(menu, MF_STRING, 4, Wide(TEXT_MENU_FRONT).c_str());
        AppendMenuW(menu, MF_SEPARATOR, 5, nullptr);
        AppendMenuW(menu, MF_STRING, 6, Wide(TEXT_MENU_END).c_str());
        CheckMenuItem(menu, 1, MF_BYCOMMAND | MF_CHECKED);  // a first run is in white-key mode
        // Keyboard input goes to the foreground window's thread, so the owner must be in front for
        // the menu to receive Escape.
        SetForegroundWindow(owner);
        // Blocks in the menu's own message loop until the menu is dismissed, so the cleanup runs
        // only after that.
        TrackPopupMenu(menu, TPM_RETURNCMD, self->at.x, self->at.y, 0, owner, nullptr);
        DestroyMenu(menu);
        DestroyWindow(owner);
        return 0;
    }
};

// The menu gets a thread of its own because TrackPopupMenu blocks, while this thread finds the
// popup, captures it and sends the Escape that ends it.
Capture CaptureReference(POINT at) {
    ReferencePopup reference = {at};
    HANDLE thread = CreateThread(nullptr, 0, ReferencePopup::Thread, &reference, 0, nullptr);
    HWND popup = nullptr;
    WaitUntil([&] { return (popup = PopupOf(GetCurrentProcessId())) != nullptr; });
    Capture shot;
    if (popup) {
        // The window can be found before its items are fully drawn.
        Sleep(300);
        shot = CaptureScreen(RectOf(popup));
        PressKey(VK_ESCAPE);
    }
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    return shot;
}

TEST(Menu, RightPressOpensTheSixItemsAtTheCursor) {
    App run = Start(PrepareFolder());
    ASSERT_TRUE(run.window);
    POINT at = ClientCentre(run.window);
    ClickAt(at.x, at.y, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    HWND popup = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (popup = PopupOf(run.process.dwProcessId)) != nullptr; }));
    Sleep(300);
    RECT where = RectOf(popup);
    EXPECT_EQ(where.left, at.x);
    EXPECT_EQ(where.top, at.y);
    Capture ours = CaptureScreen(where);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return PopupOf(run.process.dwProcessId) == nullptr; }));

    Capture expected = CaptureReference(at);
    // The loop below indexes both captures by the size of ours, so a difference in size has to end
    // the test first.
    ASSERT_EQ(ours.width, expected.width);
    ASSERT_EQ(ours.height, expected.height);
    size_t differing = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i) differing += ours.pixels[i] != expected.pixels[i];
    if (differing) {
        SaveEvidence(ours, L"popup");
        SaveEvidence(expected, L"popup-expected");
    }
    EXPECT_EQ(differing, 0u);
    Finish(run);
}

TEST(Menu, LeftAndMiddlePressesOpenNothing) {
    App run = Start(PrepareFolder());
    ASSERT_TRUE(run.window);
    POINT at = ClientCentre(run.window);
    const DWORD presses[][2] = {{MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
                                {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP}};
    for (const auto& press : presses) {
        ClickAt(at.x, at.y, press[0], press[1]);
        // Absence cannot be polled for, as the condition would hold at once; a menu gets this long
        // to appear.
        Sleep(700);
        EXPECT_EQ(PopupOf(run.process.dwProcessId), nullptr) << "button flags " << press[0];
    }
    Finish(run);
}

TEST(Menu, RightPressOnTheFrameOpensNothing) {
    App run = Start(PrepareFolder());
    ASSERT_TRUE(run.window);
    RECT frame = RectOf(run.window), client = {};
    GetClientRect(run.window, &client);
    // With a count of 2 the rectangle is converted as two corner points, from client to screen
    // coordinates, to be comparable with the frame.
    MapWindowPoints(run.window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    ASSERT_GT(client.left, frame.left);
    const int middle = (client.top + client.bottom) / 2;
    // Halfway across the left border: with the frame at 100 and the client area at 108, the press
    // lands at 104.
    ClickAt(frame.left + (client.left - frame.left) / 2, middle, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    Sleep(700);
    EXPECT_EQ(PopupOf(run.process.dwProcessId), nullptr);
    Finish(run);
}

TEST(Menu, ContextMenuKeyOpensNothing) {
    App run = Start(PrepareFolder());
    ASSERT_TRUE(run.window);
    SetForegroundWindow(run.window);
    PressKey(VK_APPS);
    // Shift+F10 is the keyboard's other way to ask for a context menu; the one wait below covers
    // both.
    PressKeys({VK_SHIFT, VK_F10});
    Sleep(700);
    EXPECT_EQ(PopupOf(run.process.dwProcessId), nullptr);
    Finish(run);
}

}  // namespace
