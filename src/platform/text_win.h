// Conversions between the program's UTF-8 text and the UTF-16 that Windows takes, for the
// Windows platform files.
#ifndef LUNOXA_TEXT_WIN_H
#define LUNOXA_TEXT_WIN_H

#include <windows.h>

#include <string>

// Measures first, then converts into a string of that size; the explicit length leaves out a
// terminator, so a four-byte emoji gives exactly two units.
inline std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// The length counts UTF-16 units without a terminator: -1, which the Windows call reads as "up to
// the null", gives an empty string here.
inline std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &utf8[0], size, nullptr, nullptr);
    return utf8;
}

#endif
