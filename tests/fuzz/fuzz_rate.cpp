// Fuzz target for the rate text's number reading (RateValue, AlphaForRate): any bytes are read
// without harm, and the readings that the rules make equal are equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "check.h"
#include "window/numbers.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string WithoutBlanks(const std::string& text) {
    std::string bare;
    for (char c : text)
        if (!IsBlank(c)) bare += c;
    return bare;
}

// The same text as a Japanese input method may type it: full-width digits, ideographic spaces.
std::string FullWidth(const std::string& text) {
    std::string wide;
    for (char c : text) {
        if (IsDigit(c))
            wide += std::string("\xEF\xBC") + static_cast<char>(0x90 + (c - '0'));
        else if (c == ' ')
            wide += "\xE3\x80\x80";
        else
            wide += c;
    }
    return wide;
}

// The length of a leading plain decimal ("-12.5") that nothing after it continues, or 0.
std::size_t PlainDecimal(const std::string& text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t first = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    if (at == first) return 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && IsDigit(text[at])) ++at;
    }
    if (at < text.size()) {
        const char next = text[at];
        if (next == 'e' || next == 'E' || next == 'd' || next == 'D' || next == '.') return 0;
    }
    return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double value = RateValue(text);
    fuzz::Check(!std::isinf(value), "a rate reads as an infinity", fuzz::Shown(text));
    const unsigned alpha = AlphaForRate(value);
    fuzz::Check(alpha >= 13 && alpha <= 255, "an opacity outside 5 to 100 percent", fuzz::Shown(text));
    if (!IsAscii(text)) return 0;

    const std::string bare = WithoutBlanks(text);
    fuzz::Check(fuzz::Same(RateValue(bare), value), "blanks changed the reading",
                fuzz::Shown(text) + " " + fuzz::Number(value) + " / " + fuzz::Number(RateValue(bare)));
    const std::string wide = FullWidth(text);
    fuzz::Check(fuzz::Same(RateValue(wide), value), "full-width digits or spaces changed the reading",
                fuzz::Shown(text) + " " + fuzz::Number(value) + " / " + fuzz::Number(RateValue(wide)));

    // A short plain decimal cannot overflow and must read as the C library reads it.
    const std::size_t length = PlainDecimal(bare);
    if (length > 0 && length < 300) {
        const double expected = std::strtod(bare.substr(0, length).c_str(), nullptr);
        fuzz::Check(value == expected, "a plain decimal read wrongly",
                    fuzz::Shown(text) + " " + fuzz::Number(value) + " / " + fuzz::Number(expected));
    }
    return 0;
}
