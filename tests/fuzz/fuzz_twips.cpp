// Fuzz target for the stored geometry numbers (ReadTwips, FormatTwips): any text is read without
// harm, and what is written reads back as the twips it stands for, in any decimal separator.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "check.h"
#include "window/numbers.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A separator a locale could have: no digit, sign, exponent letter, blank or NUL in it.
bool Plausible(const std::string& separator) {
    if (separator.empty()) return false;
    for (char c : separator)
        if (IsDigit(c) || c == '+' || c == '-' || c == 'e' || c == 'E' || c == ' ' || c == '\t' || c == '\0')
            return false;
    return true;
}

// An optionally signed run of at most 18 digits: its value is exact in a long long.
bool PlainInteger(const std::string& text, long long& value) {
    std::size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (at == text.size() || text.size() - at > 18) return false;
    for (std::size_t i = at; i < text.size(); ++i)
        if (!IsDigit(text[i])) return false;
    value = std::stoll(text);
    return true;
}

// FormatTwips then ReadTwips gives the single-precision value to seven significant digits,
// rounded to whole twips; values clearly beyond a 32-bit integer are refused.
void RoundTrip(double twips, const std::string& separator) {
    if (!std::isfinite(twips) || std::fabs(twips) > FLT_MAX) return;
    const double stored = static_cast<float>(twips);
    const std::string text = FormatTwips(twips, separator);
    int read = 0;
    const bool ok = ReadTwips(text, separator, read);
    const std::string detail = fuzz::Number(twips) + " as " + fuzz::Shown(text) + " in " + fuzz::Shown(separator);
    const double magnitude = std::fabs(stored);
    if (magnitude < 2.1e9) {
        fuzz::Check(ok, "a stored value does not read back", detail);
        const double digit = magnitude >= 1 ? std::pow(10.0, std::floor(std::log10(magnitude)) - 6) : 1e-6;
        fuzz::Check(std::fabs(read - stored) <= 0.5 + digit / 2 + 1e-9, "a stored value reads back changed",
                    detail + " read " + std::to_string(read));
    } else if (magnitude > 2.2e9) {
        fuzz::Check(!ok, "a value beyond 32 bits was read", detail);
    }
}

// Pixels at a screen's twips per pixel come back as the same pixels.
void PixelRoundTrip(int pixels, int dpi, const std::string& separator) {
    const double perPixel = 1440.0 / dpi;
    int read = 0;
    const std::string text = FormatTwips(pixels * perPixel, separator);
    fuzz::Check(ReadTwips(text, separator, read) && std::lround(read / perPixel) == pixels,
                "stored pixels come back moved",
                std::to_string(pixels) + " px at " + std::to_string(dpi) + " dpi as " + fuzz::Shown(text));
}

}  // namespace

// The first byte picks the separator: ".", ",", "\xC2\xB7", or the next one to three bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    std::string separator;
    std::size_t at = 1;
    switch (data[0] % 4) {
        case 0: separator = "."; break;
        case 1: separator = ","; break;
        case 2: separator = "\xC2\xB7"; break;
        default:
            separator.assign(bytes + 1, std::min<std::size_t>(size - 1, data[0] / 4 % 3 + 1));
            at += separator.size();
    }
    const std::string text(bytes + at, size - at);

    int twips = 12345;
    const bool ok = ReadTwips(text, separator, twips);
    if (Plausible(separator)) {
        int again = 0;
        fuzz::Check(ReadTwips(" \t" + text + "\t ", separator, again) == ok && (!ok || again == twips),
                    "blanks around a value changed its reading", fuzz::Shown(text));
    }
    long long whole = 0;
    if (!text.empty() && PlainInteger(text, whole)) {
        const bool fits = whole >= -2147483648LL && whole <= 2147483647LL;
        fuzz::Check(ok == fits && (!ok || twips == whole), "a whole number read wrongly", fuzz::Shown(text));
    }

    if (text.size() >= sizeof(double)) {
        double twipsValue;
        std::memcpy(&twipsValue, text.data(), sizeof twipsValue);
        for (const char* common : {".", ",", "\xC2\xB7"}) RoundTrip(twipsValue, common);
        if (Plausible(separator)) RoundTrip(twipsValue, separator);
        std::int16_t pixels;
        std::uint16_t dpi;
        std::memcpy(&pixels, text.data(), sizeof pixels);
        std::memcpy(&dpi, text.data() + 2, sizeof dpi);
        PixelRoundTrip(pixels, 72 + dpi % 409, Plausible(separator) ? separator : std::string("."));
    }
    return 0;
}
