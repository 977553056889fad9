// The executable file itself: version resource, icon group, manifest, subsystem version, imports; and
// the Common Controls 6 that the manifest gives the running program.
#include <gtest/gtest.h>

#include <set>

#include "harness.h"

#include <tlhelp32.h>

using namespace e2e;

namespace {

// Checks the built program in three ways: its resources through the Windows version and resource
// calls, its headers and import table from the raw bytes of the file, and its loaded modules in
// running processes. The resource tests compare against fixed tables, so a change to the program's
// version, icons or manifest has to be made in those tables too. The import test reads the file as
// it lies on disk and must turn each memory address into a file offset before following it. The
// last test needs two live processes in order, the first with its window up before the second
// starts.
std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
    // The eight hex digits are the language and code page of the string table: 0411 is Japanese
    // and 04B0 is 1200, Unicode. They match the translation pair checked below; a resource built
    // for another pair would give "?" for every name.
    std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return L"?";
    // The length counts characters and normally includes the closing zero, which is dropped so
    // that the result compares equal to a plain literal. A length of 0 skips the look at the last
    // character and gives an empty string.
    return std::wstring(value, length > 0 && value[length - 1] == 0 ? length - 1 : length);
}

TEST(Resources, VersionResourceReadsBackFieldByField) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(ExePath().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(ExePath().c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word is the major number and the low word the minor, so 0x00010001 is 1.1, the
    // numeric form of the text "1.01" checked further down.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010001u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x4u);
    EXPECT_EQ(fixed->dwFileType, 1u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // Four bytes are a single pair of WORDs, language then code page. A second translation would
    // make the length 8.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1200);

    const struct {
        const wchar_t* name;
        const char* value;
    } strings[] = {{L"FileVersion", "1.01"},        {L"ProductVersion", "1.01"},
                   {L"FileDescription", "画像を半透明表示する"}, {L"ProductName", "Lunoxa"},
                   {L"InternalName", "Lunoxa"},     {L"OriginalFilename", "Lunoxa.exe"},
                   {L"CompanyName", "*"}};
    for (const auto& s : strings) EXPECT_EQ(Utf8(VersionString(info, s.name)), s.value) << Utf8(s.name);
    std::string comments = Utf8(VersionString(info, L"Comments"));
    EXPECT_NE(comments.find("Windows 2000"), std::string::npos) << comments;
    EXPECT_NE(comments.find("Windows XP"), std::string::npos) << comments;
}

#pragma pack(push, 2)
// This is the on-disk layout of one icon in a group resource, 14 bytes long. Without the packing
// of 2 the DWORD would round the size up to 16, and every entry after the first would be read from
// the wrong place.
struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Types named by a string instead of a number are recorded as 0. As 0 is not among the expected
// types, a single such resource makes the comparison fail.
BOOL CALLBACK CollectType(HMODULE, LPWSTR type, LONG_PTR param) {
    if (IS_INTRESOURCE(type))
        reinterpret_cast<std::set<ULONG_PTR>*>(param)->insert(reinterpret_cast<ULONG_PTR>(type));
    else
        reinterpret_cast<std::set<ULONG_PTR>*>(param)->insert(0);
    return TRUE;
}

TEST(Resources, IconGroupManifestAndNothingElse) {
    // Loaded as a data file, the program is mapped for its resources only and none of its code
    // runs.
    HMODULE exe = LoadLibraryExW(ExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    std::set<ULONG_PTR> types;
    EnumResourceTypesW(exe, CollectType, reinterpret_cast<LONG_PTR>(&types));
    const std::set<ULONG_PTR> expectedTypes = {3 /* icon */, 14 /* icon group */, 16 /* version */, 24 /* manifest */};
    EXPECT_EQ(types, expectedTypes);
    EXPECT_NE(FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)), nullptr);

    HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    ASSERT_NE(found, nullptr);
    const BYTE* group = static_cast<const BYTE*>(LockResource(LoadResource(exe, found)));
    // The group starts with three WORDs, the third being the number of icons. They take 6 bytes,
    // which is where the entries begin.
    const WORD count = reinterpret_cast<const WORD*>(group)[2];
    // The order counts, since entry i of the group is compared with row i here. Width and height
    // are single bytes, so an icon of 256 pixels is written as 0, as in the row with id 30004.
    const struct {
        int size, bitCount, id;
    } expected[] = {{32, 1, 30001},  {32, 4, 30002},  {16, 4, 30003},  {0, 32, 30004},
                    {16, 32, 30005}, {20, 32, 30006}, {24, 32, 30007}, {32, 32, 30008},
                    {40, 32, 30009}, {48, 32, 30010}, {64, 32, 30011}};
    // Must stop the test on a mismatch, because the loop below reads as many entries as the table
    // has rows, whatever the group holds.
    ASSERT_EQ(count, std::size(expected));
    const GroupEntry* entries = reinterpret_cast<const GroupEntry*>(group + 6);
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(entries[i].width, expected[i].size) << i;
        EXPECT_EQ(entries[i].height, expected[i].size) << i;
        EXPECT_EQ(entries[i].bitCount, expected[i].bitCount) << i;
        EXPECT_EQ(entries[i].id, expected[i].id) << i;
        // The group only refers to its images by id; this makes sure that the icon itself is there
        // too.
        EXPECT_NE(FindResourceW(exe, MAKEINTRESOURCEW(expected[i].id), MAKEINTRESOURCEW(3)), nullptr) << i;
    }
    FreeLibrary(exe);
}

TEST(Resources, OldWindowsLoadsItAndItImportsOnlySystemDlls) {
    std::string image = ReadBytes(ExePath());
    ASSERT_GT(image.size(), 0x200u);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    // The 32-bit header layout is used from here on. A 64-bit program has its fields at other
    // offsets, so the test ends here for one.
    ASSERT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    // Subsystem version 5.0 is that of Windows 2000; a higher number would make that system refuse
    // to start the program.
    EXPECT_EQ(nt->OptionalHeader.MajorSubsystemVersion, 5);
    EXPECT_EQ(nt->OptionalHeader.MinorSubsystemVersion, 0);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(nt->FileHeader.TimeDateStamp, 0u);

    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    // Turns an address relative to the loaded image into an offset in the file. For example, with
    // a section at 0x2000 whose data starts at 0x600 in the file, 0x2010 becomes 0x610. An address
    // in no section gives 0.
    auto offset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i)
            if (rva >= sections[i].VirtualAddress && rva < sections[i].VirtualAddress + sections[i].Misc.VirtualSize)
                return rva - sections[i].VirtualAddress + sections[i].PointerToRawData;
        return 0;
    };
    DWORD importRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    const IMAGE_IMPORT_DESCRIPTOR* import =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + offset(importRva));
    const std::set<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                           "ole32.dll",    "oleaut32.dll", "msvcrt.dll"};
    std::set<std::string> imported;
    // The import table has no count; it ends with a descriptor of zeros.
    for (; import->Name != 0; ++import) {
        std::string name = image.data() + offset(import->Name);
        // DLL names are not case-sensitive and may be spelled KERNEL32.dll, while the allowed set
        // is in lower case. The cast keeps a negative char out of tolower, which does not accept
        // one.
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        imported.insert(name);
        EXPECT_TRUE(allowed.count(name)) << name;
    }
    // Shows that the walk really read the table: an empty one would pass the loop without a single
    // check.
    EXPECT_TRUE(imported.count("user32.dll"));
    std::string all;
    for (const std::string& name : imported) all += name + " ";
    RecordProperty("imports", all);
    std::printf("imports: %s(%zu bytes)\n", all.c_str(), image.size());
}

// The full paths of a running process's modules.
std::vector<std::wstring> ModulesOf(DWORD processId) {
    std::vector<std::wstring> paths;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE) return paths;
    MODULEENTRY32W entry = {};
    // Module32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
        paths.push_back(entry.szExePath);
    CloseHandle(snapshot);
    return paths;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

// The comctl32.dll modules a running process has loaded, by their full paths in lower case.
std::vector<std::wstring> CommonControlsOf(DWORD processId) {
    std::vector<std::wstring> found;
    for (const std::wstring& path : ModulesOf(processId)) {
        std::wstring lower = Lower(path);
        // 13 is the length of "\comctl32.dll". The backslash makes the whole file name match, not
        // just its ending, and the size check comes first because a shorter path would make the
        // subtraction wrap around.
        if (lower.size() >= 13 && lower.compare(lower.size() - 13, 13, L"\\comctl32.dll") == 0) found.push_back(lower);
    }
    return found;
}

// A message box of the program runs with the manifest's Common Controls 6: while the refusal of a
// second start shows, its process holds one comctl32.dll, the side-by-side assembly's of version 6,
// whose folder Windows and Wine name alike (<arch>_microsoft.windows.common-controls_6595b64144ccf1df
// _6.x.y.z_..., beside the system's own version 5 in system32). The file's version resource does not
// tell them apart under Wine: both say 5.81. A window alone needs none and loads none at start-up.
TEST(Resources, TheRefusalRunsWithCommonControls6) {
    std::wstring folder = PrepareFolder();
    App first = Start(folder);
    // The first window has to be up before the second start, which is refused only because of it.
    ASSERT_TRUE(first.window);
    EXPECT_TRUE(CommonControlsOf(first.process.dwProcessId).empty());
    App second = Launch(folder);
    // #32770 is the window class of Windows dialogs, message boxes included. The modules are
    // listed only once the box exists, as the library is not needed before.
    ASSERT_TRUE(WaitUntil([&] { return !WindowsOf(second.process.dwProcessId, L"#32770").empty(); }));
    std::vector<std::wstring> comctl = CommonControlsOf(second.process.dwProcessId);
    // Stops the test unless there is exactly one, as the lines below use the first element. Two
    // would mean that version 5 was loaded beside version 6.
    ASSERT_EQ(comctl.size(), 1u) << (comctl.empty() ? "none" : Utf8(comctl[0] + L" and " + comctl.back()));
    RecordProperty("comctl32", Utf8(comctl[0]));
    std::printf("comctl32: %s\n", Utf8(comctl[0]).c_str());
    EXPECT_NE(comctl[0].find(L"\\winsxs\\"), std::wstring::npos) << Utf8(comctl[0]);
    EXPECT_NE(comctl[0].find(L"_microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring::npos)
        << Utf8(comctl[0]);
    // Acts as a press of OK, which lets the second process end by itself. It comes after the
    // module checks because they need the process alive.
    for (HWND box : WindowsOf(second.process.dwProcessId, L"#32770")) PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Exited(second));
    Finish(second);
    Finish(first);
}

}  // namespace
