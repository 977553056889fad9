// Reading and writing the numbers of the settings file: the opacity rate and the stored geometry.
#include "window/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// NaN fails every ordered comparison, so the range checks in AlphaForRate and ReadTwips turn it
// away without a test of their own.
const double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Full-width digits U+FF10 to U+FF19 in UTF-8, and the ideographic space U+3000.
bool FullWidthDigit(const std::string& text, size_t at, char& digit) {
    if (at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xEF &&
        static_cast<unsigned char>(text[at + 1]) == 0xBC) {
        unsigned char third = static_cast<unsigned char>(text[at + 2]);
        // The last byte alone tells the digits apart: EF BC 95 gives '0' + 5, which is '5'.
        if (third >= 0x90 && third <= 0x99) {
            digit = static_cast<char>('0' + (third - 0x90));
            return true;
        }
    }
    return false;
}

// At the end of the text the comparison is merely unequal, but a position beyond the end would
// throw.
bool IdeographicSpace(const std::string& text, size_t at) {
    return text.compare(at, 3, "\xE3\x80\x80") == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The rate text's characters one by one, with blanks skipped and full-width digits as ASCII.
struct RateCursor {
    const std::string& text;
    size_t at = 0;

    void SkipBlanks() {
        for (;;) {
            if (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n'))
                ++at;
            else if (IdeographicSpace(text, at))
                at += 3;
            else
                return;
        }
    }
    // Moves past blanks first, so that Next then steps over the very character returned here. '\0'
    // stands for the end of the text; calling Next there would carry the position beyond it.
    char Peek() {
        SkipBlanks();
        char digit;
        if (FullWidthDigit(text, at, digit)) return digit;
        return at < text.size() ? text[at] : '\0';
    }
    void Next() {
        char digit;
        at += FullWidthDigit(text, at, digit) ? 3 : 1;
    }
    // Appends a leading "+" or "-" to number.
    void TakeSign(std::string& number) {
        if (Peek() != '+' && Peek() != '-') return;
        number += Peek();
        Next();
    }
    // Appends the decimal digits that follow to number; false when there are none.
    bool TakeDigits(std::string& number) {
        bool any = false;
        for (; IsDigit(Peek()); Next()) {
            number += Peek();
            any = true;
        }
        return any;
    }
};

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than either radix, so any other character ends the loop in RadixValue.
    return 99;
}

double RadixValue(RateCursor& cursor, int radix) {
    unsigned long long value = 0;
    for (int digit; (digit = DigitValue(cursor.Peek())) < radix; cursor.Next()) {
        value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
        // Checked after each digit, which keeps the next multiplication far from overflowing 64
        // bits. "&H32" gives 3 x 16 + 2 = 50, and "&H" alone gives 0.
        if (value > 0xFFFFFFFFULL) return NOT_A_NUMBER;
    }
    return static_cast<double>(value);
}

// Converts an ASCII number of the C locale's form; NaN when it lies beyond a double's range.
double Convert(const std::string& number) {
    if (number.empty()) return 0;
    errno = 0;
    double value = std::strtod(number.c_str(), nullptr);
    // ERANGE is also reported for numbers too close to zero; those are kept, and only the huge
    // ones become NaN.
    if (errno == ERANGE && std::fabs(value) > 1) return NOT_A_NUMBER;
    return value;
}

}  // namespace

// Gathers the accepted characters into a plain ASCII number and leaves the arithmetic to Convert.
// "1 2.5%" is gathered as "12.5" and stops at "%".
double RateValue(const std::string& text) {
    RateCursor cursor{text};
    if (cursor.Peek() == '&') {
        cursor.Next();
        char radix = cursor.Peek();
        if (radix == 'H' || radix == 'h') {
            cursor.Next();
            return RadixValue(cursor, 16);
        }
        if (radix == 'O' || radix == 'o') {
            cursor.Next();
            return RadixValue(cursor, 8);
        }
        return 0;
    }
    std::string number;
    cursor.TakeSign(number);
    bool digits = cursor.TakeDigits(number);
    if (cursor.Peek() == '.') {
        number += '.';
        cursor.Next();
        // TakeDigits has to come first: with digits already true, the other order would skip the
        // call and lose the fraction.
        digits = cursor.TakeDigits(number) || digits;
    }
    if (!digits) return 0;
    char e = cursor.Peek();
    if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
        // Always "e", because strtod does not know the D form. The exponent is joined on only if
        // it has digits, so "50E" still reads as 50.
        std::string exponent = "e";
        cursor.Next();
        cursor.TakeSign(exponent);
        if (cursor.TakeDigits(exponent)) number += exponent;
    }
    return Convert(number);
}

unsigned AlphaForRate(double rate) {
    // Written as a negation so that NaN, too, falls back to 50.
    if (!(rate >= 5 && rate <= 100)) rate = 50;
    // 50 gives 127.5 and so 128, 30 gives 76.5 and so 76, and 100 gives 255.
    return static_cast<unsigned>(std::nearbyint(rate * 255 / 100));
}

// Unlike RateValue, this accepts the text only as a whole, and twips is left untouched when the
// result is false.
bool ReadTwips(const std::string& text, const std::string& decimalSeparator, int& twips) {
    size_t at = 0, end = text.size();
    auto blank = [&](size_t i) { return text[i] == ' ' || text[i] == '\t'; };
    while (at < end && blank(at)) ++at;
    while (end > at && blank(end - 1)) --end;
    std::string number;
    if (at < end && (text[at] == '+' || text[at] == '-')) number += text[at++];
    bool digits = false;
    while (at < end && IsDigit(text[at])) {
        number += text[at++];
        digits = true;
    }
    // An empty separator would match anywhere, hence the first test. A match is written as "." for
    // Convert: with a comma as separator, "12,5" becomes 12.5 and rounds to 12.
    if (!decimalSeparator.empty() && text.compare(at, decimalSeparator.size(), decimalSeparator) == 0) {
        at += decimalSeparator.size();
        number += '.';
        while (at < end && IsDigit(text[at])) {
            number += text[at++];
            digits = true;
        }
    }
    if (!digits) return false;
    if (at < end && (text[at] == 'E' || text[at] == 'e')) {
        number += text[at++];
        if (at < end && (text[at] == '+' || text[at] == '-')) number += text[at++];
        if (at == end || !IsDigit(text[at])) return false;
        while (at < end && IsDigit(text[at])) number += text[at++];
    }
    if (at != end) return false;
    double value = std::nearbyint(Convert(number));
    // Tested before the cast, which is undefined for a double that does not fit an int; NaN fails
    // here as well.
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) return false;
    twips = static_cast<int>(value);
    return true;
}

std::string FormatTwips(double twips, const std::string& decimalSeparator) {
    float value = static_cast<float>(twips);
    // Catches negative zero, which "%G" would print as "-0".
    if (value == 0) return "0";
    char text[48];
    // "%G" drops trailing zeros and turns to an exponent from eight whole digits on: 1965 stays
    // "1965", 12345678 becomes "1.234568E+07".
    std::snprintf(text, sizeof text, "%.7G", static_cast<double>(value));
    std::string formatted = text;
    // Some C runtimes print three exponent digits; the stored form has two, as the system's own.
    size_t exponent = formatted.find('E');
    // Five characters from the "E" on mean a sign and three digits, so "E+007" loses its first
    // zero and becomes "E+07".
    if (exponent != std::string::npos && formatted.size() - exponent == 5 && formatted[exponent + 2] == '0')
        formatted.erase(exponent + 2, 1);
    size_t point = formatted.find('.');
    if (point != std::string::npos) formatted.replace(point, 1, decimalSeparator);
    return formatted;
}
