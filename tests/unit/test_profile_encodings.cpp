// The profile functions and the file's encoding: ANSI, UTF-8 with and without a byte-order mark,
// UTF-16 LE and BE, each with every kind of line end, read and written in its own encoding with
// every other byte kept; values crossing in the ANSI code page; a write that fails halfway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/platform_fake.h"
#include "platform/profile_portable.h"
#include "profile_cases.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

enum class Encoding { kAnsi, kUtf8, kUtf8Mark, kUtf16Le, kUtf16Be };

// UTF-8 text as UTF-16 code units, LE or BE bytes.
std::string Utf16Bytes(const std::string& utf8, bool bigEndian) {
    std::string bytes;
    auto unit = [&](unsigned u) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    for (std::size_t at = 0; at < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) code = code << 6 | (utf8[at + i] & 0x3F);
        at += length;
        if (code >= 0x10000) {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    }
    return bytes;
}

// A file's bytes for UTF-8 text in an encoding; for ANSI the text must be ASCII.
std::string Encode(const std::string& utf8, Encoding encoding) {
    switch (encoding) {
        case Encoding::kAnsi:
        case Encoding::kUtf8: return utf8;
        case Encoding::kUtf8Mark: return "\xEF\xBB\xBF" + utf8;
        case Encoding::kUtf16Le: return "\xFF\xFE" + Utf16Bytes(utf8, false);
        case Encoding::kUtf16Be: return "\xFE\xFF" + Utf16Bytes(utf8, true);
    }
    return {};
}

// Text the user wrote that is not ASCII: in an ANSI file, bytes that are no UTF-8 (Latin-1 "café",
// as the stand-in's Latin-1 code page has it); elsewhere Japanese and a character beyond U+FFFF.
std::string National(Encoding encoding) {
    return encoding == Encoding::kAnsi ? "caf\xE9 \xA7" : "画像テスト 😀 café";
}

const char* const kEndings[] = {"\r\n", "\n", "\r"};

// The user's file, with the given line end after every line.
std::string UserFile(Encoding encoding, const std::string& end) {
    const std::string n = National(encoding);
    return "; " + n + end + end + "[Picture]" + end + "FileName=" + n + ".png" + end + "  Other = x " + end +
           "[Window]" + end + "Top=1500" + end + "; " + n + end;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct Change {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    std::string (*expected)(const std::string& before, const std::string& end);
};

const Change kChanges[] = {
    {"Replace", "Window", "Top", "3000",
     [](const std::string& b, const std::string& e) { return Replaced(b, "Top=1500" + e, "Top=3000" + e); }},
    {"AddKey", "picture", "Rate", "60",
     [](const std::string& b, const std::string& e) {
         return Replaced(b, "  Other = x " + e, "  Other = x " + e + "Rate=60\r\n");
     }},
    {"AddSection", "Extra", "Key", "v",
     [](const std::string& b, const std::string&) { return b + "[Extra]\r\nKey=v\r\n"; }},
    {"EmptyValue", "WINDOW", "top", "",
     [](const std::string& b, const std::string& e) { return Replaced(b, "Top=1500" + e, "Top=" + e); }},
};

struct Table {
    Encoding encoding;
    const char* encodingName;
    int ending;
    const Change* change;
};

std::string TableName(const testing::TestParamInfo<Table>& info) {
    static const char* const endingNames[] = {"CrLf", "Lf", "Cr"};
    return std::string(info.param.encodingName) + endingNames[info.param.ending] + info.param.change->name;
}

std::vector<Table> AllTables() {
    const std::pair<Encoding, const char*> encodings[] = {{Encoding::kAnsi, "Ansi"},
                                                          {Encoding::kUtf8, "Utf8"},
                                                          {Encoding::kUtf8Mark, "Utf8Mark"},
                                                          {Encoding::kUtf16Le, "Utf16Le"},
                                                          {Encoding::kUtf16Be, "Utf16Be"}};
    std::vector<Table> tables;
    for (const auto& encoding : encodings)
        for (int ending = 0; ending < 3; ++ending)
            for (const Change& change : kChanges) tables.push_back({encoding.first, encoding.second, ending, &change});
    return tables;
}

// A fresh temporary folder with one file in it, removed afterwards.
class EncodingFolder : public testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        std::random_device random;
        do folder_ = fs::temp_directory_path() / ("lunoxa-encoding-" + std::to_string(random()));
        while (!fs::create_directory(folder_));
        file_ = (folder_ / "Lunoxa.ini").string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Bytes() const {
        std::string bytes;
        EXPECT_TRUE(profile_cases::ReadBytes(file_, bytes));
        return bytes;
    }
    void Put(const std::string& bytes) const { ASSERT_TRUE(platform::ReplaceWholeFile(file_.c_str(), bytes)); }
    std::string Get(const char* section, const char* key) const {
        char buffer[256];
        const unsigned long count = profile::GetString(section, key, "fb", buffer, sizeof buffer, file_.c_str());
        return std::string(buffer, count);
    }
    bool Write(const char* section, const char* key, const char* value) const {
        return profile::WriteString(section, key, value, file_.c_str());
    }
    std::string Listing() const {
        std::string names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
            names += entry.path().filename().string() + " ";
        }
        return names;
    }

    fs::path folder_;
    std::string file_;
};

class EncodingTable : public EncodingFolder, public testing::WithParamInterface<Table> {};

// The whole file afterwards is the one before with only the change made, in the file's encoding;
// the user's text reads back as it was written.
TEST_P(EncodingTable, ChangesOnlyItsLineInTheFilesEncoding) {
    const Table& t = GetParam();
    const std::string end = kEndings[t.ending];
    const std::string before = UserFile(t.encoding, end);
    Put(Encode(before, t.encoding));
    EXPECT_EQ(Get("Picture", "FileName"), National(t.encoding) + ".png");
    EXPECT_EQ(Get("Window", "Top"), "1500");
    ASSERT_TRUE(Write(t.change->section, t.change->key, t.change->value));
    EXPECT_EQ(Bytes(), Encode(t.change->expected(before, end), t.encoding));
    EXPECT_EQ(Get(t.change->section, t.change->key), t.change->value);
    EXPECT_EQ(Get("Picture", "FileName"), National(t.encoding) + ".png");
    EXPECT_EQ(Listing(), "Lunoxa.ini ");
}

INSTANTIATE_TEST_SUITE_P(, EncodingTable, testing::ValuesIn(AllTables()), TableName);

using Encodings = EncodingFolder;

// A missing file is made in the ANSI code page: the value's bytes as given, no mark.
TEST_F(Encodings, ANewFileIsAnsi) {
    fake::Get().latin1 = true;
    ASSERT_TRUE(Write("Picture", "FileName", "caf\xE9.png"));
    EXPECT_EQ(Bytes(), "[Picture]\r\nFileName=caf\xE9.png\r\n");
    EXPECT_EQ(Get("Picture", "FileName"), "caf\xE9.png");
}

// Without a mark, only bytes that are all well-formed UTF-8 with a multi-byte sequence are UTF-8:
// ASCII alone, a lone byte above 0x7F, an overlong form or an encoded surrogate make it ANSI.
TEST_F(Encodings, WithoutAMarkUtf8OnlyWhenWellFormedAndNotAscii) {
    fake::Get().latin1 = true;
    struct Case {
        const char* file;
        bool utf8;
    };
    const Case cases[] = {
        {"[W]\r\nA=plain\r\n", false},
        {"[W]\r\nA=caf\xC3\xA9\r\n", true},
        {"[W]\r\nA=\xF0\x9F\x98\x80\r\n", true},
        {"[W]\r\nA=caf\xE9\r\n", false},
        {"[W]\r\nA=\xC3\xA9\r\n; \xC3\r\n", false},
        {"[W]\r\nA=\xC0\xAF\r\n", false},
        {"[W]\r\nA=\xED\xA0\x80\r\n", false},
        {"[W]\r\nA=\xF4\x90\x80\x80\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Put(c.file);
        ASSERT_TRUE(Write("W", "B", "\xE9"));  // é in the stand-in's Latin-1 code page
        EXPECT_EQ(Bytes(), std::string(c.file) + (c.utf8 ? "B=\xC3\xA9\r\n" : "B=\xE9\r\n"));
    }
}

// Values cross in the ANSI code page: a character it lacks is lost from the value that is read,
// never from the file.
TEST_F(Encodings, ACharacterTheCodePageLacksIsLostFromTheValueOnly) {
    fake::Get().latin1 = true;
    for (Encoding encoding : {Encoding::kUtf8, Encoding::kUtf8Mark, Encoding::kUtf16Le, Encoding::kUtf16Be}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        const std::string before = "[Picture]\r\nFileName=画像 café 😀.png\r\n[Window]\r\nTop=1\r\n";
        Put(Encode(before, encoding));
        EXPECT_EQ(Get("Picture", "FileName"), "?? caf\xE9 ?.png");
        ASSERT_TRUE(Write("Window", "Top", "2"));
        ASSERT_TRUE(Write("Window", "Note", "\xE9t\xE9"));
        EXPECT_EQ(Bytes(), Encode(Replaced(before, "Top=1", "Top=2") + "Note=été\r\n", encoding));
    }
}

// Bytes that are not valid in the file's encoding stay as they were: a lone surrogate and an odd
// last byte in UTF-16, broken sequences after a UTF-8 mark.
TEST_F(Encodings, InvalidBytesStay) {
    const std::string le = "\xFF\xFE[\0W\0]\0\r\0\n\0A\0=\0\x00\xD8\r\0\n\0" "B\0=\0" "1\0\r\0\n\0\x41"s;
    Put(le);
    ASSERT_TRUE(Write("W", "B", "2"));
    std::string expected = le;
    expected[expected.size() - 7] = '2';
    EXPECT_EQ(Bytes(), expected);
    EXPECT_EQ(Get("W", "A"), "\xEF\xBF\xBD");  // the lone surrogate reads as U+FFFD

    const std::string utf8 = "\xEF\xBB\xBF; \xFF\xC3\r\n[W]\r\nA=\xE9\r\nB=1\r\n";
    Put(utf8);
    ASSERT_TRUE(Write("W", "B", "2"));
    EXPECT_EQ(Bytes(), "\xEF\xBB\xBF; \xFF\xC3\r\n[W]\r\nA=\xE9\r\nB=2\r\n");
}

// A write that fails halfway, here because the new file outgrows the size this process may write
// (as on a full disk), leaves the old file as it was and no temporary file beside it.
TEST_F(Encodings, AWriteThatFailsHalfwayLeavesTheOldFile) {
    const std::string before = "\xEF\xBB\xBF; 設定\r\n[Window]\r\nTop=1\r\n";
    Put(before);
    const std::string big(1 << 16, 'x');
    rlimit old = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = 4096;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = Write("Window", "Top", big.c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Listing(), "Lunoxa.ini ");
    ASSERT_TRUE(Write("Window", "Top", big.c_str()));
    EXPECT_EQ(Get("Window", "Top"), big.substr(0, 255));
}

}  // namespace
