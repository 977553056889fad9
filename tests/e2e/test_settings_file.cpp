// The settings file as the user saved it: in UTF-8 with or without a byte-order mark and in UTF-16
// LE or BE, its picture is shown and the whole file is the same byte for byte after a close; a
// folder whose name the ANSI code page lacks keeps its own file; a read-only file stays as it is,
// and in a folder where nothing new can be made the file is rewritten in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "harness.h"

using namespace e2e;

namespace {

bool FrameIs(HWND window, int left, int top, int width, int height) {
    const RECT r = FrameOf(window);
    return r.left == left && r.top == top && r.right - r.left == width && r.bottom - r.top == height;
}

bool ShowsMessage(const App& app) { return !WindowsOf(app.process.dwProcessId, L"#32770").empty(); }

void Close(App& app) {
    PostMessageW(app.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Exited(app)) << (ShowsMessage(app) ? "a message box keeps it open" : "it does not end");
    Finish(app);
}

bool ShowsRed(const App& app) {
    return WaitUntil([&] {
        const POINT centre = ClientCentre(app.window);
        return CaptureScreen({centre.x, centre.y, centre.x + 1, centre.y + 1}).At(0, 0) == 0xFF0000;
    });
}

// UTF-16 code units of UTF-8 text, as LE or BE bytes.
std::string Utf16(const std::string& utf8, bool bigEndian) {
    std::string bytes;
    for (wchar_t unit : Wide(utf8)) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

struct Encoding {
    const char* name;
    std::string (*encode)(const std::string& utf8);
};

const Encoding kEncodings[] = {
    {"Utf8", [](const std::string& text) { return text; }},
    {"Utf8ByteOrderMark", [](const std::string& text) { return "\xEF\xBB\xBF" + text; }},
    {"Utf16Le", [](const std::string& text) { return "\xFF\xFE" + Utf16(text, false); }},
    {"Utf16Be", [](const std::string& text) { return "\xFE\xFF" + Utf16(text, true); }},
};

void PrintTo(const Encoding& e, std::ostream* out) { *out << e.name; }

class SettingsEncoding : public testing::TestWithParam<Encoding> {};

// The file Notepad saves, Japanese comments and picture name included, holding the state the
// window will store again: after a close not one byte differs.
TEST_P(SettingsEncoding, PictureShownAndEveryByteKept) {
    const std::wstring folder = PrepareFolder();
    const std::wstring picture = folder + L"\\画像テスト.bmp";
    ASSERT_TRUE(WriteBytes(picture, RedBitmap()));
    const std::string text = "; 画像のファイル名を書いてください。\r\n[Picture]\r\nFileName=" + Utf8(picture) +
                             "\r\n; メモ：デスクトップ用\r\n[Window]\r\nTop=" + Twips(60) + "\r\nLeft=" + Twips(50) +
                             "\r\nWidth=" + Twips(300) + "\r\nHeight=" + Twips(200) + "\r\nHalf=\r\nFront=\r\n";
    const std::string before = GetParam().encode(text);
    const std::wstring ini = folder + L"\\Lunoxa.ini";
    ASSERT_TRUE(WriteBytes(ini, before));

    App app = Start(folder);
    ASSERT_TRUE(app.window);
    EXPECT_FALSE(ShowsMessage(app));
    EXPECT_TRUE(FrameIs(app.window, 50, 60, 300, 200)) << "the stored geometry was not read";
    EXPECT_TRUE(ShowsRed(app)) << "the picture named in the file is not shown";
    Close(app);
    EXPECT_EQ(ReadBytes(ini), before);
}

INSTANTIATE_TEST_SUITE_P(, SettingsEncoding, testing::ValuesIn(kEncodings),
                         [](const testing::TestParamInfo<Encoding>& info) { return std::string(info.param.name); });

// A folder whose name the ANSI code page lacks stores and restores its own state, and neither
// reads nor writes the file of a sibling whose name looks alike in that code page.
class SettingsFolder : public testing::TestWithParam<const wchar_t*> {};

TEST_P(SettingsFolder, KeepsItsOwnFile) {
    const std::wstring root = PrepareFolder();
    const std::wstring sibling = root + L"\\cafe";
    const std::wstring folder = root + L"\\" + GetParam();
    const std::string siblingIni = "[Window]\r\nHalf=True\r\nRate=100\r\nLeft=" + Twips(200) + "\r\n";
    for (const std::wstring& f : {sibling, folder}) {
        ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(ExePath().c_str(), (f + L"\\Lunoxa.exe").c_str(), FALSE));
    }
    ASSERT_TRUE(WriteBytes(sibling + L"\\Lunoxa.ini", siblingIni));

    App app = Start(folder);
    ASSERT_TRUE(app.window);
    EXPECT_EQ(LayeredOf(app.window).flags, static_cast<DWORD>(LWA_COLORKEY)) << "it read another folder's settings";
    SetWindowPos(app.window, nullptr, 33, 44, 321, 210, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitUntil([&] { return FrameIs(app.window, 33, 44, 321, 210); }));
    Close(app);
    EXPECT_EQ(ReadBytes(folder + L"\\Lunoxa.ini"), "[Window]\r\nTop=" + Twips(44) + "\r\nLeft=" + Twips(33) +
                                                       "\r\nWidth=" + Twips(321) + "\r\nHeight=" + Twips(210) +
                                                       "\r\nHalf=\r\nFront=\r\n");
    EXPECT_EQ(ReadBytes(sibling + L"\\Lunoxa.ini"), siblingIni);

    App again = Start(folder);
    ASSERT_TRUE(again.window);
    EXPECT_TRUE(FrameIs(again.window, 33, 44, 321, 210));
    Close(again);
    EXPECT_EQ(ReadBytes(sibling + L"\\Lunoxa.ini"), siblingIni);
    EXPECT_EQ(GetFileAttributesW((root + L"\\Lunoxa.ini").c_str()), INVALID_FILE_ATTRIBUTES);
}

INSTANTIATE_TEST_SUITE_P(, SettingsFolder, testing::Values(L"café", L"😀dir", L"김치"),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                             return std::string(info.index == 0 ? "Cafe" : info.index == 1 ? "EmojiDir" : "Kimchi");
                         });

// A file marked read-only is read, and left exactly as it is, without a message.
TEST(SettingsFile, AReadOnlyFileIsReadAndLeftAsItIs) {
    const std::string mine = "\xEF\xBB\xBF; 設定\r\n[Window]\r\nHalf=True\r\nRate=100\r\nLeft=" + Twips(40) + "\r\n";
    const std::wstring folder = PrepareFolder(mine);
    const std::wstring ini = folder + L"\\Lunoxa.ini";
    ASSERT_TRUE(SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_READONLY));
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    EXPECT_EQ(FrameOf(app.window).left, 40);
    SetWindowPos(app.window, nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Close(app);
    SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadBytes(ini), mine);
}

// In a folder where nothing new can be made, the file itself may still be written: the state is
// stored into it in place, every other line kept.
TEST(SettingsFile, AnUnchangeableFolderStillStoresIntoItsFile) {
    const std::string mine = "; 設定\r\n[Window]\r\nRate=60\r\n";
    const std::wstring folder = PrepareFolder(mine);
    Unchangeable unchangeable(folder);
    if (!unchangeable.set) GTEST_SKIP() << "this file system cannot make a folder unchangeable";
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    SetWindowPos(app.window, nullptr, 33, 44, 321, 210, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitUntil([&] { return FrameIs(app.window, 33, 44, 321, 210); }));
    Close(app);
    EXPECT_EQ(ReadBytes(folder + L"\\Lunoxa.ini"), "; 設定\r\n[Window]\r\nRate=60\r\nTop=" + Twips(44) +
                                                       "\r\nLeft=" + Twips(33) + "\r\nWidth=" + Twips(321) +
                                                       "\r\nHeight=" + Twips(210) + "\r\nHalf=\r\nFront=\r\n");
}

}  // namespace
