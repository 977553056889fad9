// Only one copy runs: a second start shows the refusal and leaves the first copy as it was, by
// whatever path it reaches the same executable file; a copy of the file in another folder runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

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

// A first copy started in folder and a second one beside it: the second's refusal box, or null.
HWND SecondRefused(const std::wstring& folder, App& first, App& second) {
    first = Start(folder);
    if (!first.window) return nullptr;
    second = Launch(folder);
    HWND box = nullptr;
    WaitUntil([&] { return (box = RefusalOf(second)) != nullptr; });
    return box;
}

TEST(Instance, SecondStartIsRefusedAndTheFirstStays) {
    std::wstring folder = PrepareFolder();
    App first, second;
    HWND box = SecondRefused(folder, first, second);
    ASSERT_TRUE(first.window);
    ASSERT_TRUE(box);
    EXPECT_EQ(Utf8(TextOf(box)), "複数起動不可");
    EXPECT_EQ(Utf8(BoxText(box)), "既に起動しています");
    EXPECT_TRUE(WindowsOf(second.process.dwProcessId, L"Lunoxa").empty());
    EXPECT_TRUE(GetFileAttributesW((folder + L"\\Lunoxa.ini").c_str()) == INVALID_FILE_ATTRIBUTES);

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Exited(second));
    EXPECT_FALSE(Exited(first, waits::Ms(0)));
    EXPECT_TRUE(IsWindowVisible(first.window));
    Finish(second);
    Finish(first);
}

// The refusal of a second start shows its OK button in the system's themed look, which Common
// Controls 6 draws (a white face in a blue frame under Wine's theme), not the grey bevelled button
// of the old common controls. The box is kept as evidence.
TEST(Instance, TheRefusalShowsTheThemedButton) {
    std::wstring folder = PrepareFolder();
    App first, second;
    HWND box = SecondRefused(folder, first, second);
    ASSERT_TRUE(first.window);
    ASSERT_TRUE(box);
    HWND button = GetDlgItem(box, IDOK);
    ASSERT_NE(button, nullptr);
    RECT area;
    GetWindowRect(button, &area);
    // Blue frame pixels: blue well above red and green, as no grey bevel has.
    auto framePixels = [&] {
        Capture shot = CaptureScreen(area);
        int blue = 0;
        for (unsigned pixel : shot.pixels) {
            int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            if (b > 200 && b - r > 100 && b - g > 50) ++blue;
        }
        return blue;
    };
    const int perimeter = 2 * (area.right - area.left + area.bottom - area.top);
    bool themed = WaitUntil([&] { return framePixels() >= perimeter / 2; }, std::chrono::seconds(5));
    RECT boxArea;
    GetWindowRect(box, &boxArea);
    SaveEvidence(CaptureScreen(boxArea), L"refusal");
    EXPECT_TRUE(themed) << framePixels() << " blue pixels in a button of perimeter " << perimeter;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Exited(second));
    Finish(second);
    Finish(first);
}

TEST(Instance, AShownRefusalDoesNotOutliveTheFirstCopy) {
    std::wstring folder = PrepareFolder();
    App first, second;
    HWND box = SecondRefused(folder, first, second);
    ASSERT_TRUE(first.window);
    ASSERT_TRUE(box);
    Finish(first);
    App third = Start(folder);  // the second copy still shows its message
    EXPECT_TRUE(third.window);
    Finish(third);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Exited(second));
    Finish(second);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Another path to the executable in folder, made for the test and taken away by undo.
struct OtherPath {
    std::wstring folder;  // the folder of Lunoxa.exe by the other path
    std::wstring undo;    // a Unix link to remove afterwards
};

// A drive letter of Wine's own mapping (a link in the prefix's dosdevices) to the folder.
OtherPath MappedDrive(const std::wstring& folder) {
    wchar_t prefix[4096];
    DWORD length = GetEnvironmentVariableW(L"WINEPREFIX", prefix, 4096);
    DWORD used = GetLogicalDrives();
    wchar_t letter = L'Q';
    while (letter < L'Y' && (used & (1u << (letter - L'A')))) ++letter;
    if (length == 0 || length >= 4096) return {};
    std::wstring link =
        std::wstring(prefix, length) + L"/dosdevices/" + static_cast<wchar_t>(std::towlower(letter)) + L":";
    RunUnix(L"Z:\\bin\\ln", L"/bin/ln -sfn \"" + UnixPath(folder) + L"\" \"" + link + L"\"");
    std::wstring drive = std::wstring(1, letter) + L":";
    WaitUntil([&] { return Exists(drive + L"\\Lunoxa.exe"); });
    return {drive, link};
}

// A symbolic link to the folder, beside it.
OtherPath LinkedFolder(const std::wstring& folder) {
    RunUnix(L"Z:\\bin\\ln", L"/bin/ln -sfn \"" + UnixPath(folder) + L"\" \"" + UnixPath(folder) + L"-link\"");
    WaitUntil([&] { return Exists(folder + L"-link\\Lunoxa.exe"); });
    return {folder + L"-link", UnixPath(folder) + L"-link"};
}

OtherPath ShortName(const std::wstring& folder) {
    wchar_t path[MAX_PATH];
    DWORD length = GetShortPathNameW(folder.c_str(), path, MAX_PATH);
    return {length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring(), std::wstring()};
}

OtherPath OtherCase(const std::wstring& folder) {
    std::wstring lower = folder;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    return {lower, std::wstring()};
}

struct Way {
    const char* name;
    OtherPath (*make)(const std::wstring& folder);
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

class InstanceByOtherPath : public testing::TestWithParam<Way> {};

TEST_P(InstanceByOtherPath, StartThroughItIsRefused) {
    std::wstring folder = PrepareFolder();
    OtherPath other = GetParam().make(folder);
    ASSERT_FALSE(other.folder.empty());
    ASSERT_TRUE(Exists(other.folder + L"\\Lunoxa.exe")) << Utf8(other.folder);
    EXPECT_NE(other.folder, folder);
    App first = Start(folder);
    ASSERT_TRUE(first.window);
    App second = Launch(other.folder, L"Lunoxa.exe", folder);
    HWND box = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (box = RefusalOf(second)) != nullptr; })) << Utf8(other.folder);
    EXPECT_TRUE(WindowsOf(second.process.dwProcessId, L"Lunoxa").empty());
    if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Exited(second));
    EXPECT_TRUE(IsWindowVisible(first.window));
    Finish(second);
    Finish(first);
    if (!other.undo.empty()) {
        RunUnix(L"Z:\\bin\\rm", L"/bin/rm -f \"" + other.undo + L"\"");
        EXPECT_TRUE(WaitUntil([&] { return !Exists(other.folder + L"\\Lunoxa.exe"); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, InstanceByOtherPath,
                         testing::Values(Way{"MappedDrive", MappedDrive}, Way{"LinkedFolder", LinkedFolder},
                                         Way{"ShortName", ShortName}, Way{"OtherCase", OtherCase}),
                         [](const testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// A copy of the same file in another folder is another program for the guard, with its own settings.
TEST(Instance, ACopyInAnotherFolderRunsBesideIt) {
    std::wstring folder = PrepareFolder();
    std::wstring other = folder + L"\\other";
    CreateDirectoryW(other.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((folder + L"\\Lunoxa.exe").c_str(), (other + L"\\Lunoxa.exe").c_str(), FALSE));
    App first = Start(folder);
    ASSERT_TRUE(first.window);
    App second = Start(other);
    EXPECT_TRUE(second.window);
    EXPECT_TRUE(RefusalOf(second) == nullptr);
    Finish(second);
    Finish(first);
    EXPECT_TRUE(Exists(other + L"\\Lunoxa.ini"));
    EXPECT_TRUE(Exists(folder + L"\\Lunoxa.ini"));
}

}  // namespace
