// The profile (INI) functions of every build: reading one value, and rewriting the file for one
// change with every line not changed kept byte for byte, in the file's own encoding.
//
// A file that begins with a UTF-16 LE or BE byte-order mark, or a UTF-8 one, is UTF-16 or UTF-8.
// A file without a mark is in the ANSI code page, unless all its bytes are well-formed UTF-8 with
// at least one multi-byte sequence: that is UTF-8, as Notepad saves it. Names and values cross in
// the ANSI code page and are converted to and from the file's encoding only where they are used.
#include "platform/profile_portable.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace profile {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Text in the file is compared as the system's C strings are: up to the first NUL.
std::string_view CutAtNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// A value in matching double or single quotes loses them; a lone quote stays.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// What Windows writes after every line it adds.
void AppendNewLine(std::string& text) {
    text.push_back('\r');
    text.push_back('\n');
}

enum class Kind { kBlank, kComment, kSection, kKey, kOther };

// One line of the file: where it lies, its ending (CRLF, LF, CR or none), and what it declares.
struct Line {
    std::size_t begin = 0;
    std::size_t length = 0;  // without the ending
    std::size_t ending = 0;  // bytes of the ending: 0, 1 or 2
    Kind kind = Kind::kBlank;
    std::string_view name;   // the section's or key's name
    std::size_t equals = 0;  // for a key, the offset of its '=' in the file
};

// Reads the line at pos and moves pos past it; false at the end of the text.
bool NextLine(std::string_view text, std::size_t& pos, Line& line) {
    if (pos >= text.size()) return false;
    line = Line();
    line.begin = pos;
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    line.length = end - pos;
    if (end < text.size()) {
        line.ending = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    }
    pos = end + line.ending;

    const std::string_view whole = text.substr(line.begin, line.length);
    const std::string_view content = Trim(whole);
    if (content.empty()) return true;
    if (content.front() == ';') {
        line.kind = Kind::kComment;
        return true;
    }
    // "[name]": the name runs to the last ']' and text after it is ignored; without ']' the line
    // is read as any other line.
    if (content.front() == '[') {
        const std::size_t close = content.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = Kind::kSection;
            line.name = CutAtNul(Trim(content.substr(1, close - 1)));
            return true;
        }
    }
    const std::size_t equals = whole.find('=');
    if (equals == std::string_view::npos) {
        line.kind = Kind::kOther;
        return true;
    }
    line.kind = Kind::kKey;
    line.name = CutAtNul(Trim(whole.substr(0, equals)));
    line.equals = line.begin + equals;
    return true;
}

// The value of key in the first section named section; false when there is none.
bool FindValue(std::string_view text, std::string_view section, std::string_view key, std::string_view& value) {
    bool inSection = false;
    std::size_t pos = 0;
    Line line;
    while (NextLine(text, pos, line)) {
        if (line.kind == Kind::kSection) {
            if (inSection) break;  // only a section's first occurrence counts
            inSection = SameName(line.name, section);
        } else if (inSection && line.kind == Kind::kKey && SameName(line.name, key)) {
            const std::size_t start = line.equals + 1;
            value = Unquote(CutAtNul(Trim(text.substr(start, line.begin + line.length - start))));
            return true;
        }
    }
    return false;
}

// The text with key in section set to value, or its line removed when value is null; false when
// there is nothing to remove.
bool Rewrite(std::string_view text, std::string_view section, std::string_view key, const std::string* value,
             std::string& result) {
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine;
    std::size_t insertAt = 0;         // just past the section's last line that is not blank
    bool insertNeedsNewLine = false;  // that line is the file's last and has no ending
    {
        bool inSection = false;
        std::size_t pos = 0;
        Line line;
        while (NextLine(text, pos, line)) {
            if (line.kind == Kind::kSection) {
                if (inSection) break;
                inSection = !sectionFound && SameName(line.name, section);
                sectionFound = inSection;
            }
            if (!inSection) continue;
            if (line.kind == Kind::kKey && SameName(line.name, key)) {
                keyFound = true;
                keyLine = line;
                break;
            }
            if (line.kind != Kind::kBlank) {
                insertAt = pos;
                insertNeedsNewLine = line.ending == 0;
            }
        }
    }

    result.clear();
    if (keyFound) {
        const std::size_t after = keyLine.begin + keyLine.length + keyLine.ending;
        if (value == nullptr) {
            // Between a lone CR and a LF, removing the line would join them into one CR LF and
            // lose a line: a blank line takes its place instead.
            const bool joins = keyLine.begin > 0 && text[keyLine.begin - 1] == '\r' && after < text.size() &&
                               text[after] == '\n';
            result.reserve(text.size() + 2);
            result.append(text.substr(0, keyLine.begin));
            if (joins) AppendNewLine(result);
            result.append(text.substr(after));
        } else {
            // The line keeps everything up to its '=' and its own ending.
            result.reserve(text.size() + value->size());
            result.append(text.substr(0, keyLine.equals + 1)).append(*value);
            if (keyLine.ending == 0) {
                AppendNewLine(result);
            } else {
                result.append(text.substr(keyLine.begin + keyLine.length, keyLine.ending));
            }
            result.append(text.substr(after));
        }
        return true;
    }
    if (value == nullptr) return false;
    std::string keyText(key);
    keyText.push_back('=');
    keyText.append(*value);
    AppendNewLine(keyText);
    if (sectionFound) {
        result.reserve(text.size() + keyText.size() + 2);
        result.append(text.substr(0, insertAt));
        if (insertNeedsNewLine) AppendNewLine(result);
        result.append(keyText).append(text.substr(insertAt));
    } else {
        result.reserve(text.size() + section.size() + keyText.size() + 6);
        result.append(text);
        if (!text.empty() && text.back() != '\n' && text.back() != '\r') AppendNewLine(result);
        result.push_back('[');
        result.append(section);
        result.push_back(']');
        AppendNewLine(result);
        result.append(keyText);
    }
    return true;
}

// Encodings.

enum class Encoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

struct Layout {
    Encoding encoding;
    std::size_t mark;  // bytes of the byte-order mark
};

// The length of the well-formed UTF-8 sequence at text[at] (shortest form, no surrogates, at most
// U+10FFFF), or 0; code receives the code point.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t& code) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length;
    char32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool IsUtf8WithMultiByte(std::string_view text) {
    bool multiByte = false;
    char32_t code;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Sequence(text, at, code);
        if (length == 0) return false;
        multiByte = multiByte || length > 1;
        at += length;
    }
    return multiByte;
}

Layout LayoutOf(std::string_view bytes) {
    if (bytes.substr(0, 2) == "\xFF\xFE") return {Encoding::kUtf16Le, 2};
    if (bytes.substr(0, 2) == "\xFE\xFF") return {Encoding::kUtf16Be, 2};
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return {Encoding::kUtf8, 3};
    return {IsUtf8WithMultiByte(bytes) ? Encoding::kUtf8 : Encoding::kAnsi, 0};
}

bool IsUtf16(Encoding encoding) { return encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be; }

// A UTF-16 file is parsed as bytes too: each code unit becomes one to three bytes as UTF-8
// writes a character below U+10000, lone surrogates included. That is undone exactly, so a line
// not changed keeps its units whatever they are, and no unit other than an ASCII character gives
// a byte below 0x80 that the format could take for a delimiter.
void AppendUnit(std::string& text, char32_t unit) {
    if (unit < 0x80) {
        text.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        text.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

// The unit at text[at], as AppendUnit wrote it; at moves past it.
char32_t NextUnit(std::string_view text, std::size_t& at) {
    const unsigned char lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    const std::size_t more = lead < 0xE0 ? 1 : 2;
    char32_t unit = lead & (more == 1 ? 0x1F : 0x0F);
    for (std::size_t i = 0; i < more && at < text.size(); ++i) unit = (unit << 6) | (text[at++] & 0x3F);
    return unit;
}

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned first = static_cast<unsigned char>(bytes[i]);
        const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
        AppendUnit(text, bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    return text;
}

void AppendUtf16(std::string& bytes, std::string_view text, bool bigEndian) {
    bytes.reserve(bytes.size() + 2 * text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t unit = NextUnit(text, at);
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    }
}

// UTF-8 to the units of a UTF-16 file, and back; what is not well-formed becomes U+FFFD.
std::string Utf8ToUnits(std::string_view utf8) {
    std::string text;
    char32_t code;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length = Utf8Sequence(utf8, at, code);
        if (length == 0) code = 0xFFFD;
        at += length == 0 ? 1 : length;
        if (code >= 0x10000) {
            AppendUnit(text, 0xD800 + ((code - 0x10000) >> 10));
            AppendUnit(text, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            AppendUnit(text, code);
        }
    }
    return text;
}

std::string UnitsToUtf8(std::string_view text) {
    std::string utf8;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = NextUnit(text, at);
        if (code >= 0xD800 && code <= 0xDBFF && at < text.size()) {
            std::size_t next = at;
            const char32_t low = NextUnit(text, next);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at = next;
            }
        }
        if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
        if (code < 0x10000) {
            AppendUnit(utf8, code);
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (code >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return utf8;
}

// A name or value given in the ANSI code page, in the file's encoding (for a UTF-16 file, its
// units as FromUtf16 gives them); false when it cannot be converted.
bool FromAnsi(const char* ansi, Encoding encoding, std::string& text) {
    if (encoding == Encoding::kAnsi) {
        // Made anew and moved in: assigning in place would link the string's general replace
        // routine (400 bytes) for these two lines alone.
        text = std::string(ansi);
        return true;
    }
    unsigned long error = 0;
    if (!platform::FromAnsi(ansi, text, error)) return false;
    if (IsUtf16(encoding)) text = Utf8ToUnits(text);
    return true;
}

bool ToAnsi(std::string_view text, Encoding encoding, std::string& ansi) {
    if (encoding == Encoding::kAnsi) {
        ansi = std::string(text);
        return true;
    }
    unsigned long error = 0;
    return platform::ToAnsi(IsUtf16(encoding) ? UnitsToUtf8(text) : std::string(text), ansi, error);
}

// The file's text after its mark, as bytes the parser reads.
std::string TextOf(std::string_view bytes, const Layout& layout) {
    const std::string_view text = bytes.substr(layout.mark);
    return IsUtf16(layout.encoding) ? FromUtf16(text, layout.encoding == Encoding::kUtf16Be) : std::string(text);
}

// The hold on a file across one read and replacement, let go on every path.
struct Rewriting {
    platform::NativeHandle hold;
    ~Rewriting() { platform::EndRewrite(hold); }
};

unsigned long CopyOut(std::string_view text, char* buffer, unsigned long size) {
    const std::size_t count = text.size() < size - 1 ? text.size() : size - 1;
    if (count > 0) std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<unsigned long>(count);
}

// The value of key in section of the file, in the ANSI code page; false when the file has none.
bool ReadValue(const char* section, const char* key, const char* file, std::string& value) {
    std::string bytes;
    bool missing = false;
    if (!platform::ReadWholeFile(file, bytes, missing)) return false;
    const Layout layout = LayoutOf(bytes);
    std::string wantedSection, wantedKey;
    if (!FromAnsi(section, layout.encoding, wantedSection) || !FromAnsi(key, layout.encoding, wantedKey)) {
        return false;
    }
    const std::string text = TextOf(bytes, layout);
    std::string_view found;
    return FindValue(text, Trim(wantedSection), Trim(wantedKey), found) && ToAnsi(found, layout.encoding, value);
}

}  // namespace

unsigned long GetString(const char* section, const char* key, const char* fallback, char* buffer, unsigned long size,
                        const char* file) {
    if (buffer == nullptr || size == 0) return 0;
    // Listing the sections or a section's keys (a null name) is not offered.
    if (section == nullptr || key == nullptr || file == nullptr) return CopyOut({}, buffer, size);

    std::string value;
    if (ReadValue(section, key, file, value)) return CopyOut(value, buffer, size);
    // The fallback loses its trailing spaces, though never its first character (as Windows does).
    std::size_t length = fallback == nullptr ? 0 : std::strlen(fallback);
    while (length > 1 && fallback[length - 1] == ' ') --length;
    return CopyOut(std::string_view(fallback == nullptr ? "" : fallback, length), buffer, size);
}

bool WriteString(const char* section, const char* key, const char* value, const char* file) {
    // Deleting a whole section (a null key) is not offered.
    if (section == nullptr || key == nullptr || file == nullptr) return false;

    // A file that exists but cannot be read is never replaced; a missing one is made anew, in the
    // ANSI code page.
    const Rewriting rewriting = {platform::BeginRewrite(file)};
    std::string bytes;
    bool missing = false;
    if (!platform::ReadWholeFile(file, bytes, missing) && !missing) return false;
    const Layout layout = LayoutOf(bytes);
    std::string wantedSection, wantedKey, newValue;
    if (!FromAnsi(section, layout.encoding, wantedSection) || !FromAnsi(key, layout.encoding, wantedKey) ||
        (value != nullptr && !FromAnsi(value, layout.encoding, newValue))) {
        return false;
    }

    std::string rewritten;
    if (!Rewrite(TextOf(bytes, layout), Trim(wantedSection), Trim(wantedKey), value == nullptr ? nullptr : &newValue,
                 rewritten)) {
        return true;  // nothing to delete
    }
    std::string result(bytes, 0, layout.mark);
    if (IsUtf16(layout.encoding)) {
        AppendUtf16(result, rewritten, layout.encoding == Encoding::kUtf16Be);
        if ((bytes.size() - layout.mark) % 2 != 0) result.push_back(bytes.back());  // an odd last byte stays
    } else {
        result.append(rewritten);
    }
    // A write never makes a file that the reads would refuse: one grown past the limit would lose
    // every setting for good.
    if (result.size() > platform::MAX_SETTINGS_BYTES) return false;
    return platform::ReplaceWholeFile(file, result);
}

}  // namespace profile
