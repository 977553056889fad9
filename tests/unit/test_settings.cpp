// ReadIni and WriteIni: the arguments they pass, a long value read whole, and the failure path.
#include <gtest/gtest.h>

#include "platform/platform_fake.h"
#include "settings/settings.h"
#include "temp_ini.h"

namespace {

// A value of 300 bytes fills the first 256-byte buffer and is read again with twice the room.
TEST(ReadIni, PassesA256ByteBufferAndReturnsTheValue) {
    fake::Reset();
    TempIni ini;
    ini.Write("[Window]\r\nRate=75\r\n[Picture]\r\nFileName=" + std::string(300, 'x') + "\r\n");
    EXPECT_EQ(ReadIni(KEY_RATE), "75");
    EXPECT_EQ(ReadIni(KEY_FILENAME), std::string(300, 'x'));
    EXPECT_EQ(ReadIni(KEY_HALF), "");
    EXPECT_EQ(ReadIni("window", "RATE", "9"), "75");
    const std::vector<std::string> expected = {
        "GetPrivateProfileStringA(Window,Rate,50,256)",
        "GetPrivateProfileStringA(Picture,FileName,,256)",
        "GetPrivateProfileStringA(Picture,FileName,,512)",
        "GetPrivateProfileStringA(Window,Half,,256)",
        "GetPrivateProfileStringA(window,RATE,9,256)",
    };
    EXPECT_EQ(fake::Get().calls, expected);
}

// Values at the edges of each buffer size: each is read whole, and never by more reads than its
// length needs.
TEST(ReadIni, ALongValueIsReadWhole) {
    const std::string head = "[Picture]\r\nFileName=";
    const struct {
        size_t length;
        size_t reads;
    } cases[] = {{254, 1}, {255, 2}, {256, 2}, {510, 2}, {511, 3}, {70000, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        fake::Reset();
        TempIni ini;
        std::string value(c.length, 'n');
        value.back() = 'e';
        ini.Write(head + value);
        EXPECT_TRUE(ReadIni(KEY_FILENAME) == value);
        EXPECT_EQ(fake::CallsStartingWith("GetPrivateProfileStringA").size(), c.reads);
    }
}

TEST(ReadIni, MissingFileGivesTheFallback) {
    fake::Reset();
    TempIni ini;
    EXPECT_EQ(ReadIni(KEY_RATE), "50");
    EXPECT_EQ(ReadIni(KEY_TOP), "");
}

TEST(ReadIni, AFailedConversionWarnsAndGivesTheEmptyText) {
    for (bool toAnsi : {true, false}) {
        fake::Reset();
        TempIni ini;
        ini.Write("[Window]\r\nRate=75\r\n");
        (toAnsi ? fake::Get().failToAnsi : fake::Get().failFromAnsi) = true;
        EXPECT_EQ(ReadIni(KEY_RATE), "");
        const std::vector<std::string> warnings = fake::CallsStartingWith("ShowMessage");
        ASSERT_EQ(warnings.size(), 1u);
        // The system's description, no caption of its own (so the title), exclamation icon.
        EXPECT_EQ(warnings[0],
                  "ShowMessage(Not enough memory resources are available to process this command.,,48)");
        EXPECT_EQ(fake::CallsStartingWith("GetPrivateProfileStringA").size(), toAnsi ? 0u : 1u);
    }
}

// The path reaches the profile functions as IniPath holds it, never through the ANSI code page,
// in which this folder's name would be lost ("caf\xE9 ?").
TEST(ReadIni, TheFileIsOpenedByItsUnicodePath) {
    fake::Reset();
    fake::Get().latin1 = true;
    TempIni ini;
    const std::filesystem::path folder = ini.folder / "café 😀";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    IniPath = (folder / "Lunoxa.ini").string();
    ini.Write("[Window]\r\nRate=75\r\n");
    EXPECT_EQ(ReadIni(KEY_RATE), "75");
    WriteIni(KEY_HALF, VALUE_ON);
    EXPECT_EQ(ini.Read(), "[Window]\r\nRate=75\r\nHalf=True\r\n");
}

TEST(WriteIni, AnEmptyValueKeepsTheKey) {
    fake::Reset();
    TempIni ini;
    ini.Write("; mine\r\n[Window]\r\nHalf=True\r\nRate=30\r\n");
    WriteIni(KEY_HALF, "");
    WriteIni(KEY_FRONT, VALUE_ON);
    EXPECT_EQ(ini.Read(), "; mine\r\n[Window]\r\nHalf=\r\nRate=30\r\nFront=True\r\n");
}

TEST(WriteIni, AFailedConversionWritesNothingAndSaysNothing) {
    fake::Reset();
    TempIni ini;
    fake::Get().failToAnsi = true;
    WriteIni(KEY_HALF, VALUE_ON);
    EXPECT_TRUE(fake::Get().calls.empty());
    EXPECT_FALSE(std::filesystem::exists(IniPath));
}

}  // namespace
