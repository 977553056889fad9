// The shared table of profile cases against the system's own GetPrivateProfileStringA and
// WritePrivateProfileStringA, each case on a file in a fresh temporary folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "../unit/profile_cases.h"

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

}  // namespace
