// Profile (INI) files without Windows: reading one value, and rewriting the file for one change
// through a temporary file beside it, every line not changed kept byte for byte.
#include "platform/profile_portable.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ios>
#include <string>
#include <string_view>
#include <system_error>

namespace profile {
namespace {

constexpr const char* kNewLine = "\r\n";  // what Windows writes after every line it adds

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Text in the file is compared as the system's C strings are: up to the first NUL byte.
std::string_view CutAtNul(std::string_view text) { return text.substr(0, text.find('\0')); }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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

enum class Kind { kBlank, kComment, kSection, kKey, kOther };

// One line of the file: where it lies, its ending (CRLF, LF, CR or none), and what it declares.
struct Line {
    std::size_t begin = 0;
    std::size_t length = 0;  // without the ending
    std::size_t ending = 0;  // bytes of the ending: 0, 1 or 2
    Kind kind = Kind::kBlank;
    std::string_view name;  // the section's or key's name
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
    if (end < text.size()) line.ending = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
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

std::string_view ValueOf(std::string_view text, const Line& line) {
    const std::size_t start = line.equals + 1;
    return Unquote(CutAtNul(Trim(text.substr(start, line.begin + line.length - start))));
}

// The whole file as bytes, opened with mode (reading, or reading and writing); false when it
// cannot be opened or read.
bool ReadFile(const char* file, std::ios::openmode mode, std::string& text) {
    std::fstream stream(file, mode | std::ios::binary);
    if (!stream.is_open()) return false;
    char chunk[65536];
    while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(stream.gcount()));
    }
    return !stream.bad();
}

unsigned long CopyOut(std::string_view text, char* buffer, unsigned long size) {
    const std::size_t count = text.size() < size - 1 ? text.size() : size - 1;
    if (count > 0) std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<unsigned long>(count);
}

// Writes text to a new file beside file and renames it over file, so that a failure leaves the
// old file as it was; the new file gets the old one's permissions.
bool ReplaceFile(const char* file, const std::string& text, bool existed) {
    const std::string temporary = std::string(file) + ".new";
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    if (!stream.is_open()) return false;
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.close();
    bool ok = !stream.fail();
    if (ok && existed) {
        std::error_code error;
        const std::filesystem::perms perms = std::filesystem::status(file, error).permissions();
        if (!error) std::filesystem::permissions(temporary, perms, error);
    }
    if (ok) ok = std::rename(temporary.c_str(), file) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

}  // namespace

unsigned long GetString(const char* section, const char* key, const char* fallback, char* buffer, unsigned long size,
                        const char* file) {
    if (buffer == nullptr || size == 0) return 0;
    // Listing the sections or a section's keys (a null name) is not offered.
    if (section == nullptr || key == nullptr || file == nullptr) return CopyOut({}, buffer, size);

    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    std::string text;
    if (ReadFile(file, std::ios::in, text)) {
        bool inSection = false;
        std::size_t pos = 0;
        Line line;
        while (NextLine(text, pos, line)) {
            if (line.kind == Kind::kSection) {
                if (inSection) break;  // only a section's first occurrence counts
                inSection = SameName(line.name, wantedSection);
            } else if (inSection && line.kind == Kind::kKey && SameName(line.name, wantedKey)) {
                return CopyOut(ValueOf(text, line), buffer, size);
            }
        }
    }
    // The fallback loses its trailing spaces, though never its first character (as Windows does).
    std::size_t length = fallback == nullptr ? 0 : std::strlen(fallback);
    while (length > 1 && fallback[length - 1] == ' ') --length;
    return CopyOut(std::string_view(fallback == nullptr ? "" : fallback, length), buffer, size);
}

bool WriteString(const char* section, const char* key, const char* value, const char* file) {
    // Deleting a whole section (a null key) is not offered.
    if (section == nullptr || key == nullptr || file == nullptr) return false;

    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    const bool existed = std::filesystem::exists(status);
    if (error && status.type() != std::filesystem::file_type::not_found) return false;
    std::string text;
    // Opening for update as well as reading refuses a file that could not be written in place.
    if (existed && (!std::filesystem::is_regular_file(status) || !ReadFile(file, std::ios::in | std::ios::out, text))) return false;

    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine;
    std::size_t insertAt = 0;          // just past the section's last line that is not blank
    bool insertNeedsNewLine = false;   // that line is the file's last and has no ending
    {
        bool inSection = false;
        std::size_t pos = 0;
        Line line;
        while (NextLine(text, pos, line)) {
            if (line.kind == Kind::kSection) {
                if (inSection) break;
                inSection = !sectionFound && SameName(line.name, wantedSection);
                sectionFound = inSection;
            }
            if (!inSection) continue;
            if (line.kind == Kind::kKey && SameName(line.name, wantedKey)) {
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

    std::string result;
    if (keyFound) {
        const std::size_t after = keyLine.begin + keyLine.length + keyLine.ending;
        if (value == nullptr) {
            // Between a lone CR and a LF, removing the line would join them into one CR LF and
            // lose a line: a blank line takes its place instead.
            const bool joins = keyLine.begin > 0 && text[keyLine.begin - 1] == '\r' && after < text.size() &&
                               text[after] == '\n';
            result.reserve(text.size() + 2);
            result.append(text, 0, keyLine.begin);
            if (joins) result.append(kNewLine);
            result.append(text, after, std::string::npos);
        } else {
            // The line keeps everything up to its '=' and its own ending.
            result.reserve(text.size() + std::strlen(value));
            result.append(text, 0, keyLine.equals + 1).append(value);
            if (keyLine.ending == 0) {
                result.append(kNewLine);
            } else {
                result.append(text, keyLine.begin + keyLine.length, keyLine.ending);
            }
            result.append(text, after, std::string::npos);
        }
    } else if (value == nullptr) {
        return true;  // nothing to delete
    } else {
        const std::string keyText = std::string(wantedKey) + "=" + value + kNewLine;
        if (sectionFound) {
            result.reserve(text.size() + keyText.size() + 2);
            result.append(text, 0, insertAt);
            if (insertNeedsNewLine) result.append(kNewLine);
            result.append(keyText).append(text, insertAt, std::string::npos);
        } else {
            result.reserve(text.size() + wantedSection.size() + keyText.size() + 6);
            result.append(text);
            if (!text.empty() && text.back() != '\n' && text.back() != '\r') result.append(kNewLine);
            result.append("[").append(wantedSection).append("]").append(kNewLine).append(keyText);
        }
    }
    return ReplaceFile(file, result, existed);
}

}  // namespace profile
