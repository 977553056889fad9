// The shared table of profile cases against the system's own GetPrivateProfileStringA and
// WritePrivateProfileStringA, and against the program's own in their place, each case on a file
// in a fresh temporary folder; and what the program's own do with the system's ANSI code page
// and with Unicode paths.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "../unit/profile_cases.h"
#include "files.h"
#include "platform/platform.h"

namespace {

unsigned long GetString(const char* section, const char* key, const char* fallback, char* buffer, unsigned long size,
                        const char* file) {
    return ::GetPrivateProfileStringA(section, key, fallback, buffer, size, file);
}

bool WriteString(const char* section, const char* key, const char* value, const char* file) {
    return ::WritePrivateProfileStringA(section, key, value, file) != FALSE;
}

// A new folder under the system's temporary folder for each case; the system keeps profiles in a
// cache by path, so no path is ever used twice in one run.
class ProfileTableWin : public ::testing::TestWithParam<profile_cases::Case> {
protected:
    void SetUp() override {
        char temp[MAX_PATH + 1];
        const DWORD length = ::GetTempPathA(sizeof temp, temp);
        ASSERT_TRUE(length > 0 && length < sizeof temp) << "no temporary folder";
        static unsigned serial = 0;
        for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
            const std::string candidate = std::string(temp, length) + "lunoxa-profile-" +
                                          std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++serial);
            if (::CreateDirectoryA(candidate.c_str(), nullptr)) folder_ = candidate;
        }
        ASSERT_FALSE(folder_.empty()) << "cannot create a folder in " << temp;
    }

    void TearDown() override {
        if (folder_.empty()) return;
        WIN32_FIND_DATAA found;
        const HANDLE search = ::FindFirstFileA((folder_ + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                    ::DeleteFileA((folder_ + "\\" + found.cFileName).c_str());
                }
            } while (::FindNextFileA(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryA(folder_.c_str());
    }

    std::string folder_;
};

TEST_P(ProfileTableWin, Case) {
    profile_cases::RunCase(GetParam(), folder_ + "\\profile.ini", &GetString, &WriteString);
}

INSTANTIATE_TEST_SUITE_P(, ProfileTableWin, ::testing::ValuesIn(profile_cases::kCases), profile_cases::CaseName);

// The names in a folder, to show that no temporary file is left beside the profile.
std::string Listing(const std::string& folder) {
    std::string names;
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names += name + " ";
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}

// The same table against the program's own functions, as Lunoxa.exe runs them.
using ProfileTableOne = ProfileTableWin;

TEST_P(ProfileTableOne, Case) {
    const profile_cases::Case& c = GetParam();
    profile_cases::RunCase(c, folder_ + "\\profile.ini", &platform::GetPrivateProfileStringA,
                           &platform::WritePrivateProfileStringA);
    const profile_cases::FileText& after = c.after.kind == profile_cases::FileText::kAsBefore ? c.before : c.after;
    EXPECT_EQ(Listing(folder_), after.kind == profile_cases::FileText::kAbsent ? "" : "profile.ini ");
}

INSTANTIATE_TEST_SUITE_P(, ProfileTableOne, ::testing::ValuesIn(profile_cases::kCases), profile_cases::CaseName);

using ProfileOne = ProfileTableWin;

std::string Read(const char* section, const char* key, const std::string& file) {
    char buffer[256];
    const unsigned long count =
        platform::GetPrivateProfileStringA(section, key, "fb", buffer, sizeof buffer, file.c_str());
    return std::string(buffer, count);
}

// A UTF-8 file's values reach the caller in the ANSI code page; a character the code page lacks
// becomes "?", never a look-alike ("cafe" for "café" would name another file).
TEST_F(ProfileOne, ValuesCrossInTheCodePageWithoutBestFit) {
    const std::string file = folder_ + "\\profile.ini";
    ASSERT_TRUE(e2e::WriteBytes(e2e::Wide(file), "[P]\r\nA=画像テスト.png\r\nB=café\r\nC=Ω≠\r\n"));
    if (GetACP() == 932) {
        EXPECT_EQ(Read("P", "A", file), "\x89\xE6\x91\x9C\x83\x65\x83\x58\x83\x67.png");
        EXPECT_EQ(Read("P", "B", file), "caf?");
        EXPECT_EQ(Read("P", "C", file), "\x83\xB6\x81\x82");
    } else if (GetACP() == 1252) {
        EXPECT_EQ(Read("P", "A", file), "?????.png");
        EXPECT_EQ(Read("P", "B", file), "caf\xE9");
        EXPECT_EQ(Read("P", "C", file), "??");
    } else {
        GTEST_SKIP() << "expected code page 932 or 1252, not " << GetACP();
    }
    // A value written in the code page lands in the file as UTF-8, every other byte kept.
    ASSERT_TRUE(platform::WritePrivateProfileStringA("P", "D", Read("P", "A", file).c_str(), file.c_str()));
    EXPECT_EQ(e2e::ReadBytes(e2e::Wide(file)), std::string("[P]\r\nA=画像テスト.png\r\nB=café\r\nC=Ω≠\r\nD=") +
                                                   (GetACP() == 932 ? "画像テスト.png" : "?????.png") + "\r\n");
}

// The file is named by its full path in UTF-8: folders whose names the ANSI code page lacks keep
// their own files, and a look-alike sibling's file is never touched.
TEST_F(ProfileOne, TheFileIsFoundByItsUnicodePath) {
    const std::wstring root = e2e::Wide(folder_);
    CreateDirectoryW((root + L"\\cafe").c_str(), nullptr);
    const std::string sibling = "[W]\r\nA=sibling\r\n";
    ASSERT_TRUE(e2e::WriteBytes(root + L"\\cafe\\profile.ini", sibling));
    for (const wchar_t* name : {L"café", L"😀dir", L"김치"}) {
        SCOPED_TRACE(e2e::Utf8(name));
        const std::wstring folder = root + L"\\" + name;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::string file = e2e::Utf8(folder + L"\\profile.ini");
        EXPECT_EQ(Read("W", "A", file), "fb");
        ASSERT_TRUE(platform::WritePrivateProfileStringA("W", "A", "mine", file.c_str()));
        EXPECT_EQ(e2e::ReadBytes(folder + L"\\profile.ini"), "[W]\r\nA=mine\r\n");
        EXPECT_EQ(Read("W", "A", file), "mine");
    }
    EXPECT_EQ(e2e::ReadBytes(root + L"\\cafe\\profile.ini"), sibling);
    for (const wchar_t* name : {L"café", L"😀dir", L"김치", L"cafe"}) {
        const std::wstring folder = root + L"\\" + name;
        DeleteFileW((folder + L"\\profile.ini").c_str());
        EXPECT_TRUE(RemoveDirectoryW(folder.c_str())) << e2e::Utf8(name) << " holds more than its profile";
    }
}

// A file marked read-only is read, but a write leaves it exactly as it is.
TEST_F(ProfileOne, AReadOnlyFileIsLeftAsItIs) {
    const std::string file = folder_ + "\\profile.ini";
    const std::string before = "\xEF\xBB\xBF[W]\r\nA=1\r\n";
    ASSERT_TRUE(e2e::WriteBytes(e2e::Wide(file), before));
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Read("W", "A", file), "1");
    EXPECT_FALSE(platform::WritePrivateProfileStringA("W", "A", "2", file.c_str()));
    EXPECT_FALSE(platform::WritePrivateProfileStringA("W", "B", "2", file.c_str()));
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(e2e::ReadBytes(e2e::Wide(file)), before);
    EXPECT_EQ(Listing(folder_), "profile.ini ");
}

}  // namespace
