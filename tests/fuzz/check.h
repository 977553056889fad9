// What the fuzz targets share: a failed invariant stops the run with a message, so that libFuzzer
// keeps the input that broke it.
#ifndef LUNOXA_FUZZ_CHECK_H
#define LUNOXA_FUZZ_CHECK_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void Check(bool holds, const char* what, const std::string& detail = std::string()) {
    if (holds) return;
    std::fprintf(stderr, "invariant failed: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// Two results of a number reading agree: both NaN, or equal.
inline bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Bytes shown with escapes, for messages.
inline std::string Shown(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        }
    }
    return out + "\"";
}

inline std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace fuzz

#endif
