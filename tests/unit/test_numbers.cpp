// The numbers of the settings file: rate texts to opacity, geometry read and written.
#include <gtest/gtest.h>

#include <cmath>

#include "window/numbers.h"

namespace {

// Table-driven checks of the conversions between settings text and numbers. A rate passes through
// RateValue, which yields NaN when it finds no usable number, and then AlphaForRate, which turns
// NaN or a rate outside 5 to 100 into the default opacity. Window positions go through FormatTwips
// and ReadTwips, which must agree on the decimal separator.
TEST(Rate, TextToAlpha) {
    // Blanks, tabs and line feeds are dropped even between digits, and reading stops at the first
    // character that does not fit, so "75abc" is 75. A carriage return also stops it: "30\r" is
    // 30, but "\r30" has no number.
    const struct {
        const char* text;
        unsigned alpha;
    } cases[] = {
        {"50", 128}, {"5", 13}, {"10", 26}, {"30%", 76}, {"75", 191}, {"100", 255},
        {"4", 128}, {"101", 128}, {"-20", 128}, {"", 128}, {"abc", 128},
        {"4.9", 128}, {"100.1", 128}, {"5.0", 13}, {"1e2", 255}, {"1E1", 26}, {"1d1", 26}, {"10e", 26},
        {" 7 5 ", 191}, {"\t3\n0", 76}, {"+30", 76}, {"3 0.0 %", 76}, {".5e2", 128}, {"30.", 76},
        {"&H1E", 76}, {"&h1e", 76}, {"&O36", 76}, {"&o36", 76}, {"&H", 128}, {"&X10", 128}, {"& H1E", 76},
        {"&HFFFFFFFFFF", 128}, {"&H0000000064", 255}, {"1e400", 128}, {"-1e400", 128}, {"1e-400", 128},
        {"NaN", 128}, {"inf", 128}, {"0x1E", 128}, {"３０", 76}, {"\xE3\x80\x80" "30", 76}, {"30\r", 76},
        {"\r30", 128}, {"2,5", 128}, {"75abc", 191}, {"--30", 128},
    };
    for (const auto& c : cases) EXPECT_EQ(AlphaForRate(RateValue(c.text)), c.alpha) << '"' << c.text << '"';
}

TEST(Rate, ValuesAndRounding) {
    EXPECT_DOUBLE_EQ(RateValue("30%"), 30);
    EXPECT_DOUBLE_EQ(RateValue("-2.5e1x"), -25);
    // Hexadecimal is taken as unsigned up to 32 bits; one more than this value is already NaN.
    EXPECT_DOUBLE_EQ(RateValue("&HFFFFFFFF"), 4294967295.0);
    EXPECT_TRUE(std::isnan(RateValue("&H100000000")));
    EXPECT_TRUE(std::isnan(RateValue("1e309")));
    EXPECT_DOUBLE_EQ(RateValue("1 2 3"), 123);
    // Ties go to even: 50 x 2.55 = 127.5 -> 128, 10 -> 25.5 -> 26, 30 -> 76.5 -> 76.
    EXPECT_EQ(AlphaForRate(50), 128u);
    EXPECT_EQ(AlphaForRate(10), 26u);
    EXPECT_EQ(AlphaForRate(30), 76u);
    EXPECT_EQ(AlphaForRate(std::nan("")), 128u);
}

TEST(Twips, ReadInTheLocale) {
    // Unlike a rate, the whole text must be a number, so "12abc" fails. Halves go to even (12.5 to
    // 12, 13.5 to 14), and a result outside the int range is refused, not clamped.
    const struct {
        const char* text;
        const char* separator;
        bool read;
        int twips;
    } cases[] = {
        {"150", ".", true, 150},          {"-300", ".", true, -300},       {" 300 ", ".", true, 300},
        {"12.5", ".", true, 12},          {"13.5", ".", true, 14},         {"12,5", ",", true, 12},
        {"12.5", ",", false, 0},          {"+7", ".", true, 7},            {"1.234568E+07", ".", true, 12345680},
        {"2147483647", ".", true, 2147483647}, {"-2147483648", ".", true, -2147483647 - 1},
        {"2147483648", ".", false, 0},    {"-99999999999", ".", false, 0}, {"1e30", ".", false, 0},
        {"abc", ".", false, 0},           {"", ".", false, 0},             {"12abc", ".", false, 0},
        {".", ".", false, 0},             {"-", ".", false, 0},            {"1e", ".", false, 0},
        {"0.5", ".", true, 0},            {"-0.5", ".", true, 0},          {"1.5", ".", true, 2},
    };
    for (const auto& c : cases) {
        int twips = -1;
        EXPECT_EQ(ReadTwips(c.text, c.separator, twips), c.read) << '"' << c.text << '"';
        // The output is compared only after a successful read.
        if (c.read) {
            EXPECT_EQ(twips, c.twips) << '"' << c.text << '"';
        }
    }
}

TEST(Twips, WrittenAsSinglePrecision) {
    // Seven significant digits are kept, so 12345678 turns to exponent form, and negative zero
    // loses its sign.
    const struct {
        double twips;
        const char* separator;
        const char* text;
    } cases[] = {
        {150, ".", "150"},         {-300, ".", "-300"},         {0, ".", "0"},
        {-0.0, ".", "0"},          {130.9090909, ".", "130.9091"}, {130.9090909, ",", "130,9091"},
        {1234567, ".", "1234567"}, {12345678, ".", "1.234568E+07"}, {0.5, ",", "0,5"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatTwips(c.twips, c.separator), c.text) << c.twips;
}

TEST(Twips, WhatIsWrittenReadsBackInEveryLocale) {
    for (const char* separator : {".", ",", "\xC2\xB7"})
        for (double pixels : {-32000.0, -7.0, 0.0, 10.0, 131.0, 1919.0})
            for (double twipsPerPixel : {15.0, 12.0, 10.0, 1440.0 / 110}) {
                // With 1440 / 110 twips a pixel, 10 pixels are 130.909 twips, read back as 131;
                // 131 / 13.09 is 10.007, which still rounds to 10.
                double twips = pixels * twipsPerPixel;
                int read = 0;
                ASSERT_TRUE(ReadTwips(FormatTwips(twips, separator), separator, read)) << twips;
                EXPECT_EQ(std::lround(read / twipsPerPixel), std::lround(pixels)) << twips << separator;
            }
}

}  // namespace
