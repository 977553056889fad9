// The portable profile functions: the shared table of cases, what only they promise (lines kept
// byte for byte, refusals that leave files alone), and robustness against any bytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "platform/profile_portable.h"
#include "profile_cases.h"

namespace {

namespace fs = std::filesystem;
using profile_cases::Case;

// A fresh, empty temporary folder for each test, removed afterwards.
class ProfileFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("lunoxa-profile-" + std::to_string(random()));
            if (fs::create_directory(candidate)) folder_ = candidate;
        }
        ASSERT_FALSE(folder_.empty()) << "cannot create a temporary folder";
    }
    void TearDown() override {
        if (folder_.empty()) return;
        std::error_code error;
        // Read-only entries left by a test must not stop the removal.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_, error)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(folder_, error);
    }

    std::string PathOf(const char* name) const { return (folder_ / name).string(); }

    // The names in the folder, to show that no temporary file was left behind.
    std::string Listing() const { return ListingOf(folder_); }
    static std::string ListingOf(const fs::path& folder) {
        std::string names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names += entry.path().filename().string() + " ";
        }
        return names;
    }

    fs::path folder_;
};

void WriteBytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << file;
}

std::string Bytes(const std::string& file) {
    std::string bytes;
    EXPECT_TRUE(profile_cases::ReadBytes(file, bytes)) << "cannot read " << file;
    return bytes;
}

std::string Get(const char* section, const char* key, const std::string& file, unsigned long size = 256) {
    std::string buffer(size, '#');
    const unsigned long count = profile::GetString(section, key, "fb", &buffer[0], size, file.c_str());
    return buffer.substr(0, count);
}

// The shared table, against the portable functions.

class ProfileTable : public ProfileFolder, public ::testing::WithParamInterface<Case> {};

TEST_P(ProfileTable, Case) {
    const Case& c = GetParam();
    profile_cases::RunCase(c, PathOf("profile.ini"), &profile::GetString, &profile::WriteString);
    const bool fileLeft = (c.after.kind == profile_cases::FileText::kAsBefore ? c.before : c.after).kind !=
                          profile_cases::FileText::kAbsent;
    EXPECT_EQ(Listing(), fileLeft ? "profile.ini " : "") << "only the profile itself may be left in its folder";
}

INSTANTIATE_TEST_SUITE_P(, ProfileTable, ::testing::ValuesIn(profile_cases::kCases), profile_cases::CaseName);

// What the portable functions promise and Wine's kernel32 does not (each of these cases fails
// there): Wine rewrites the whole file in its own form (blank lines dropped, every line trimmed,
// text after "]" dropped, CRLF everywhere), reads a line without "=", a comment and the lines
// before the first section as keys, and takes form feeds, vertical tabs and Ctrl-Z for blanks.

using profile_cases::Delete;
using profile_cases::File;
using profile_cases::kUnchanged;
using profile_cases::Read;
using profile_cases::Write;

constexpr Case kPortableCases[] = {
    {"BlankLinesAndSpacingKept",
     File("\r\n; head  \r\n\r\n[ Window ] x\r\n  Top = 1  \r\n\tLeft=2\r\n\r\n\r\n[Picture]\r\nRate = 5\r\n\r\n"),
     {Write("Window", "Width", "3"), Write("Picture", "FileName", "a.bmp")},
     File("\r\n; head  \r\n\r\n[ Window ] x\r\n  Top = 1  \r\n\tLeft=2\r\nWidth=3\r\n\r\n\r\n[Picture]\r\nRate = 5\r\n"
          "FileName=a.bmp\r\n\r\n")},
    {"ReplaceKeepsTextUpToEquals",
     File("[W]\r\n  Top \t= 1  \r\nLeft=2\r\n"),
     {Write("W", "Top", "7")},
     File("[W]\r\n  Top \t=7\r\nLeft=2\r\n")},
    {"LfAndCrEndingsKept",
     File("[W]\nA=1\n[X]\rB=2\r"),
     {Write("W", "A", "3"), Write("X", "C", "4"), Write("Y", "D", "5")},
     File("[W]\nA=3\n[X]\rB=2\rC=4\r\n[Y]\r\nD=5\r\n")},
    {"DeleteKeepsNeighbours",
     File("[W]\n; c\nA=1\n\nB=2"),
     {Delete("W", "B"), Delete("W", "A")},
     File("[W]\n; c\n\n")},
    // Found by fuzzing: without the key's line, the lone CR before it and the LF after it would
    // read as one CR LF, and the blank line would be lost; a blank line takes the key's place.
    {"DeleteBetweenLoneCrAndLfKeepsTheLines",
     File("[W]\rA=1\n\nB=2\r\n"),
     {Delete("W", "A"), Read("W", "A", "fb", 16, "fb", 2), Read("W", "B", "fb", 16, "2", 1)},
     File("[W]\r\r\n\nB=2\r\n")},
    {"LineWithoutEqualsNeverAKey",
     File("[W]\r\nTop\r\nTop=2\r\n"),
     {Read("W", "Top", "fb", 16, "2", 1), Write("W", "Left", "1"), Write("W", "Top", "3")},
     File("[W]\r\nTop\r\nTop=3\r\nLeft=1\r\n")},
    {"CommentNeverAKey", File("[W]\r\n;Top=1\r\n"), {Read("W", ";Top", "fb", 16, "fb", 2)}, kUnchanged},
    {"NoSectionBeforeTheFirst",
     File("Top=0\r\n[W]\r\n"),
     {Read("", "Top", "fb", 16, "fb", 2), Read(" ", "Top", "fb", 16, "fb", 2)},
     kUnchanged},
    {"OtherBlanksAreText",
     File("[W]\r\nA=\f1\v\r\nB=2\x1a\r\n"),
     {Read("W", "A", "fb", 16, "\f1\v", 3), Read("W", "B", "fb", 16, "2\x1a", 2)},
     kUnchanged},
};

class ProfilePortable : public ProfileFolder, public ::testing::WithParamInterface<Case> {};

TEST_P(ProfilePortable, Case) {
    profile_cases::RunCase(GetParam(), PathOf("profile.ini"), &profile::GetString, &profile::WriteString);
    EXPECT_EQ(Listing(), "profile.ini ");
}

INSTANTIATE_TEST_SUITE_P(, ProfilePortable, ::testing::ValuesIn(kPortableCases), profile_cases::CaseName);

// Refusals: a write that cannot be done returns false and changes nothing.

using ProfileRefusal = ProfileFolder;

// Makes a path unchangeable even for root (chattr +i), for as long as it lives; root may write a
// file or folder whatever its permissions say.
struct Immutable {
    std::string path;
    bool on = false;
    explicit Immutable(const std::string& p) : path(p) {
        on = std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
    }
    ~Immutable() {
        if (on) std::system(("chattr -i '" + path + "' 2>/dev/null").c_str());
    }
};

constexpr const char* kSettings = "[Window]\r\nTop=1\r\n";

TEST_F(ProfileRefusal, ReadOnlyFileIsReadButNotWritten) {
    const std::string file = PathOf("profile.ini");
    WriteBytes(file, kSettings);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto writable = [&] { return std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).is_open(); };
    std::unique_ptr<Immutable> locked;
    if (writable()) locked = std::make_unique<Immutable>(file);
    if (writable()) {
        GTEST_SKIP() << "this user may write a read-only file and cannot make it immutable, so its refusal cannot be tested";
    }
    EXPECT_EQ(Get("Window", "Top", file), "1");
    EXPECT_FALSE(profile::WriteString("Window", "Top", "2", file.c_str()));
    EXPECT_FALSE(profile::WriteString("Window", "Left", "2", file.c_str()));
    EXPECT_FALSE(profile::WriteString("Window", "Top", nullptr, file.c_str()));
    EXPECT_EQ(Bytes(file), kSettings);
    EXPECT_EQ(Listing(), "profile.ini ");
}

// In a folder where nothing new can be made, an existing file that may be written is rewritten
// in place; a missing one cannot be made.
TEST_F(ProfileRefusal, UnwritableFolderRewritesItsFileInPlace) {
    const fs::path inner = folder_ / "locked";
    fs::create_directory(inner);
    const std::string file = (inner / "profile.ini").string();
    const std::string missing = (inner / "missing.ini").string();
    WriteBytes(file, kSettings);
    fs::permissions(inner, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string probe = (inner / "probe").string();
    auto writable = [&] {
        if (!std::ofstream(probe, std::ios::binary).is_open()) return false;
        std::remove(probe.c_str());
        return true;
    };
    std::unique_ptr<Immutable> locked;
    if (writable()) locked = std::make_unique<Immutable>(inner.string());
    if (writable()) {
        GTEST_SKIP() << "this user may write into a read-only folder and cannot make it immutable, so its refusal cannot be tested";
    }
    EXPECT_TRUE(profile::WriteString("Window", "Top", "2", file.c_str()));
    EXPECT_TRUE(profile::WriteString("Picture", "Rate", "5", file.c_str()));
    EXPECT_EQ(Bytes(file), "[Window]\r\nTop=2\r\n[Picture]\r\nRate=5\r\n");
    EXPECT_TRUE(profile::WriteString("Picture", "Rate", nullptr, file.c_str()));
    EXPECT_EQ(Bytes(file), "[Window]\r\nTop=2\r\n[Picture]\r\n");
    EXPECT_FALSE(profile::WriteString("Window", "Top", "2", missing.c_str()));
    EXPECT_EQ(ListingOf(inner), "profile.ini ");
    EXPECT_EQ(Get("Window", "Top", file), "2");
}

TEST_F(ProfileRefusal, MissingFolderIsNotCreated) {
    const std::string file = (folder_ / "missing" / "profile.ini").string();
    EXPECT_FALSE(profile::WriteString("Window", "Top", "2", file.c_str()));
    EXPECT_EQ(Get("Window", "Top", file), "fb");
    EXPECT_EQ(Listing(), "");
}

TEST_F(ProfileRefusal, FolderInPlaceOfFile) {
    const std::string file = PathOf("profile.ini");
    fs::create_directory(file);
    EXPECT_FALSE(profile::WriteString("Window", "Top", "2", file.c_str()));
    EXPECT_EQ(Get("Window", "Top", file), "fb");
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(Listing(), "profile.ini ");
}

// Robustness: large files, long lines and garbage are read and written without harm.

using ProfileRobust = ProfileFolder;

TEST_F(ProfileRobust, TenMegabyteFile) {
    const std::string file = PathOf("profile.ini");
    std::string bytes = "[Window]\r\nTop=1\r\n";
    for (int i = 0; bytes.size() < 10u * 1024 * 1024; ++i) bytes += "[S" + std::to_string(i) + "]\r\nKey=value\r\n\r\n";
    bytes += "[Last]\r\nKey=end\r\n";
    WriteBytes(file, bytes);
    EXPECT_EQ(Get("Window", "Top", file), "1");
    EXPECT_EQ(Get("Last", "Key", file), "end");
    EXPECT_EQ(Get("S12345", "Key", file), "value");

    ASSERT_TRUE(profile::WriteString("Last", "Key", "new", file.c_str()));
    ASSERT_TRUE(profile::WriteString("Window", "Left", "2", file.c_str()));
    const std::string after = Bytes(file);
    EXPECT_EQ(after.size(), bytes.size() + std::string("Left=2\r\n").size());
    EXPECT_EQ(after.substr(0, 25), "[Window]\r\nTop=1\r\nLeft=2\r\n");
    EXPECT_EQ(after.compare(25, bytes.size() - 34, bytes, 17, bytes.size() - 34), 0)
        << "the lines between were changed";
    EXPECT_EQ(after.substr(after.size() - 17), "[Last]\r\nKey=new\r\n");
}

TEST_F(ProfileRobust, HundredThousandByteLines) {
    const std::string file = PathOf("profile.ini");
    const std::string longText(100000, 'x');
    const std::string head = "[" + longText + "]\r\nK=v\r\n";
    const std::string bytes =
        head + "[W]\r\n" + longText + "\r\nA=" + longText + "\r\n" + longText + "=long key\r\nB=2";
    WriteBytes(file, bytes);
    EXPECT_EQ(Get(longText.c_str(), "K", file), "v");
    EXPECT_EQ(Get("W", "A", file), longText.substr(0, 255));
    EXPECT_EQ(Get("W", "A", file, 200000), longText);
    EXPECT_EQ(Get("W", longText.c_str(), file), "long key");
    EXPECT_EQ(Get("W", "B", file), "2");

    ASSERT_TRUE(profile::WriteString("W", "B", "3", file.c_str()));
    EXPECT_EQ(Bytes(file), bytes.substr(0, bytes.size() - 1) + "3\r\n");
    ASSERT_TRUE(profile::WriteString("W", "A", "short", file.c_str()));
    EXPECT_EQ(Bytes(file), head + "[W]\r\n" + longText + "\r\nA=short\r\n" + longText + "=long key\r\nB=3\r\n");
}

TEST_F(ProfileRobust, BinaryGarbageAroundSettings) {
    const std::string file = PathOf("profile.ini");
    std::mt19937 random(20240601);
    std::string garbage(1 << 20, '\0');
    for (char& c : garbage) c = static_cast<char>(random() & 0xff);
    const std::string bytes = "[Window]\r\nTop=1\r\n" + garbage + "\r\n[Last]\r\nKey=end\r\n";
    WriteBytes(file, bytes);
    EXPECT_EQ(Get("Window", "Top", file), "1");
    EXPECT_EQ(Get("Last", "Key", file), "end");

    ASSERT_TRUE(profile::WriteString("Window", "Top", "2", file.c_str()));
    std::string expected = bytes;
    expected[14] = '2';
    EXPECT_EQ(Bytes(file), expected);
    ASSERT_TRUE(profile::WriteString("Last", "Key", "new", file.c_str()));
    EXPECT_EQ(Get("Last", "Key", file), "new");
    EXPECT_EQ(Get("Window", "Top", file), "2");
}

// Random files made of the bytes that matter to the format: every read stays inside its buffer,
// and every write succeeds, reads back, and leaves the first line alone.
TEST_F(ProfileRobust, RandomFilesKeepTheirPromises) {
    const std::string file = PathOf("profile.ini");
    const char alphabet[] = {'[', ']', '=', ';', '\r', '\n', '\0', ' ', '\t', '"', '\'', 'a', 'A', 'b', '\x1a', '\xff'};
    const char* const names[] = {"a", "A", "b", "ab", ""};
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        std::string bytes = "; first\r\n";
        const std::size_t length = random() % 400;
        for (std::size_t i = 0; i < length; ++i) bytes += alphabet[random() % sizeof alphabet];
        WriteBytes(file, bytes);
        const char* section = names[random() % 5];
        const char* key = names[random() % 5];
        SCOPED_TRACE("round " + std::to_string(round) + ", [" + section + "] " + key);

        const unsigned long size = random() % 8;
        std::string buffer(size + 4, '#');
        const unsigned long count = profile::GetString(section, key, "fallback", &buffer[0], size, file.c_str());
        EXPECT_EQ(buffer.substr(size), "####");
        if (size > 0) {
            EXPECT_LT(count, size);
            EXPECT_EQ(buffer.find('\0'), count);
        }

        const std::string value = "v" + std::to_string(round);
        if (random() % 4 == 0) {
            EXPECT_TRUE(profile::WriteString(section, key, nullptr, file.c_str()));
        } else {
            ASSERT_TRUE(profile::WriteString(section, key, value.c_str(), file.c_str()));
            EXPECT_EQ(Get(section, key, file), value);
        }
        EXPECT_EQ(Bytes(file).substr(0, 9), "; first\r\n");
    }
}

}  // namespace
