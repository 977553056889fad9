// The transparency modes and the topmost toggle: the exact system calls, in order.
#include <gtest/gtest.h>

#include "platform/platform_fake.h"
#include "temp_ini.h"
#include "window/form1.h"

namespace {

std::vector<std::string> CallsAfter(size_t start) {
    const std::vector<std::string>& calls = fake::Get().calls;
    return std::vector<std::string>(calls.begin() + static_cast<long>(start), calls.end());
}

TEST(Modes, WhiteKeyAfterHalfPassesTheLayeredStyleAlone) {
    fake::Reset();
    TempIni ini;
    ini.Write("[Window]\r\nRate=75\r\n");
    // The first half-transparent click adds the layered bit to what it reads: 0x108 becomes
    // 0x80108. White-key mode then writes 0x80000 without reading first, which drops the other
    // bits, so the third click reads and writes plain 0x80000.
    fake::Get().exStyle = 0x100 | 0x8;  // window edge and topmost, as the system may report them
    size_t start = fake::Get().calls.size();
    M_HALF_Click();
    M_ALL_Click();
    M_HALF_Click();
    const std::vector<std::string> expected = {
        "SetChecked(2,on)", "SetChecked(1,off)", "GetWindowLongA(-20)", "SetWindowLongA(-20,00080108)",
        "GetPrivateProfileStringA(Window,Rate,50,256)", "SetLayeredWindowAttributes(000000,191,2)",
        "SetChecked(1,on)", "SetChecked(2,off)", "SetWindowLongA(-20,00080000)",
        "SetLayeredWindowAttributes(FFFFFF,0,1)",
        "SetChecked(2,on)", "SetChecked(1,off)", "GetWindowLongA(-20)", "SetWindowLongA(-20,00080000)",
        "GetPrivateProfileStringA(Window,Rate,50,256)", "SetLayeredWindowAttributes(000000,191,2)",
    };
    EXPECT_EQ(CallsAfter(start), expected);
    EXPECT_TRUE(platform::IsChecked(M_HALF));
    EXPECT_FALSE(platform::IsChecked(M_ALL));
}

TEST(Modes, RateIsReadAnewEachTime) {
    fake::Reset();
    TempIni ini;
    ini.Write("[Window]\r\nRate=10\r\n");
    M_HALF_Click();
    ini.Write("[Window]\r\nRate=100\r\n");
    M_HALF_Click();
    ini.Write("[Window]\r\nRate=4\r\n");
    M_HALF_Click();
    // Rate 10 gives 25.5, rounded to 26, and 100 gives 255. Rate 4 is below the accepted range, so
    // the default of 50 applies and gives 128.
    const std::vector<std::string> expected = {"SetLayeredWindowAttributes(000000,26,2)",
                                               "SetLayeredWindowAttributes(000000,255,2)",
                                               "SetLayeredWindowAttributes(000000,128,2)"};
    EXPECT_EQ(fake::CallsStartingWith("SetLayered"), expected);
}

TEST(Front, KeepsPlaceAndSizeAtEveryScreenSetting) {
    // Twips divided by twips per pixel give the pixels: 2085 / 15 and 1668 / 12 are both 139. In
    // the last row ties go to even, so 0.5 becomes 0 while 1.5 and 2.5 both become 2.
    const struct {
        double twipsPerPixel;
        platform::Geometry frame;
        const char* on;
        const char* off;
    } cases[] = {
        {15, {150, 300, 2085, 1725}, "SetWindowPos(-1,10,20,139,115,0050)", "SetWindowPos(-2,10,20,139,115,0050)"},
        {12, {120, 240, 1668, 1380}, "SetWindowPos(-1,10,20,139,115,0050)", "SetWindowPos(-2,10,20,139,115,0050)"},
        {15, {-15, 7.5, 22.5, 37.5}, "SetWindowPos(-1,-1,0,2,2,0050)", "SetWindowPos(-2,-1,0,2,2,0050)"},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fake::Get().twipsPerPixel = c.twipsPerPixel;
        fake::Get().geometry = c.frame;
        M_FRONT_Click();
        EXPECT_TRUE(platform::IsChecked(M_FRONT));
        M_FRONT_Click();
        EXPECT_FALSE(platform::IsChecked(M_FRONT));
        const std::vector<std::string> expected = {c.on, c.off};
        EXPECT_EQ(fake::CallsStartingWith("SetWindowPos"), expected) << c.twipsPerPixel;
        // The check mark changes before the call.
        const std::vector<std::string>& calls = fake::Get().calls;
        EXPECT_EQ(calls.front(), "SetChecked(4,on)");
    }
}

TEST(Front, EitherModeKeepsItChecked) {
    fake::Reset();
    TempIni ini;
    M_FRONT_Click();
    M_HALF_Click();
    M_ALL_Click();
    EXPECT_TRUE(platform::IsChecked(M_FRONT));
    // The single call comes from the topmost click; neither mode places the window again.
    EXPECT_EQ(fake::CallsStartingWith("SetWindowPos").size(), 1u);
}

}  // namespace
