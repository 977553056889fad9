// Fuzz target for the profile functions: any file, in any encoding, is read and written without
// harm; a value the format can hold reads back as written; the file keeps its encoding; and every
// other line stays unit for unit.
//
// Input: OP 0x1F SECTION 0x1F KEY 0x1F VALUE 0x1F FILE. OP's first byte is 'w' (write VALUE),
// 'd' (delete KEY) or anything else (read only); its second byte, if any, is the read buffer's
// size less one; its third, if any, stores FILE's text as UTF-8 with a byte-order mark ('u') or
// as UTF-16 LE ('l') or BE ('b'), or else FILE's bytes as they are (which may begin with a mark).
// The ANSI code page is UTF-8 here, as in the native stand-in.
#include <unistd.h>

#include <clocale>
#include <cuchar>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "platform/platform.h"
#include "platform/profile_portable.h"

namespace {

namespace fs = std::filesystem;

// A folder of this process's own for the file under test, removed when the process ends.
const std::string& FilePath() {
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("lunoxa-fuzz-" + std::to_string(getpid()));
        fs::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("lunoxa-fuzz-" + std::to_string(getpid())), ignored);
        });
        return made;
    }();
    static const std::string path = (folder / "fuzz.ini").string();
    return path;
}

void WriteBytes(const std::string& bytes) {
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    fuzz::Check(out.good(), "cannot write the file under test");
}

std::string ReadBytes() {
    std::ifstream in(FilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A read into a buffer of exactly size bytes, so that the sanitizer sees any byte written past it.
std::string Get(const std::string& section, const std::string& key, unsigned long size) {
    std::unique_ptr<char[]> buffer(new char[size]);
    std::memset(buffer.get(), '#', size);
    const unsigned long count =
        profile::GetString(section.c_str(), key.c_str(), "fallback", buffer.get(), size, FilePath().c_str());
    fuzz::Check(count < size, "a read filled the whole buffer");
    fuzz::Check(buffer[count] == '\0' && std::strlen(buffer.get()) == count, "a read's count is not its length");
    return std::string(buffer.get(), count);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names match as the profile functions match them: ASCII letters in either case.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool Has(const std::string& text, const char* bytes) { return text.find_first_of(bytes) != std::string::npos; }
bool BlankEdged(const std::string& text) { return !text.empty() && (IsBlank(text.front()) || IsBlank(text.back())); }

// What the format can hold, so that a write followed by a read must give it back.
bool HoldableSection(const std::string& name) { return !Has(name, "\r\n]") && !BlankEdged(name); }
bool HoldableKey(const std::string& name) {
    return !Has(name, "\r\n=") && !BlankEdged(name) && (name.empty() || (name[0] != ';' && name[0] != '['));
}
bool HoldableValue(const std::string& value) {
    const bool quoted = value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0];
    return !Has(value, "\r\n") && !BlankEdged(value) && !quoted;
}

// A line of the file and its ending: CR LF, a lone CR or LF, or none at the end.
struct Line {
    std::string text;
    std::string ending;
    bool operator==(const Line& other) const { return text == other.text && ending == other.ending; }
};

std::vector<Line> Lines(const std::string& bytes) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos) end = bytes.size();
        std::size_t ending = end == bytes.size() ? 0 : bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({bytes.substr(at, end - at), bytes.substr(end, ending)});
        at = end + ending;
    }
    return lines;
}

// The key's name of a line that has "=", as the reading sees it (cut at a NUL), or false.
bool KeyOf(const std::string& line, std::string& name) {
    const std::string content = Trim(line);
    if (content.empty() || content[0] == ';' || content[0] == '[') return false;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    name = Trim(line.substr(0, equals));
    name = name.substr(0, name.find('\0'));
    return true;
}

// The lines that differ between two files: the old ones and the new ones between the longest
// common run of lines at the start and at the end. Returns the length of the run at the start.
std::size_t Changed(const std::vector<Line>& before, const std::vector<Line>& after, std::vector<Line>& removed,
                    std::vector<Line>& added) {
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    removed.assign(before.begin() + static_cast<std::ptrdiff_t>(head),
                   before.end() - static_cast<std::ptrdiff_t>(tail));
    added.assign(after.begin() + static_cast<std::ptrdiff_t>(head), after.end() - static_cast<std::ptrdiff_t>(tail));
    return head;
}

// A write changed at most the key's own line, or added it (after its section's header when the
// section is new, and after an ending given to a last line that had none), and nothing else.
void CheckWrite(const std::string& before, const std::string& after, const std::string& section,
                const std::string& key, const std::string& value) {
    std::vector<Line> removed, added;
    Changed(Lines(before), Lines(after), removed, added);
    const std::string detail = "before " + fuzz::Shown(before) + "\nafter  " + fuzz::Shown(after);
    if (removed.empty() && added.empty()) return;
    fuzz::Check(removed.size() <= 1 && !added.empty(), "a write changed more than its own line", detail);
    std::size_t next = 0;
    bool replaced = !removed.empty();
    if (replaced && removed[0].ending.empty() && added.size() > 1) {
        fuzz::Check(added[0] == Line{removed[0].text, "\r\n"}, "a write changed the last line", detail);
        replaced = false;
        next = 1;
    }
    std::string name;
    if (replaced) {
        fuzz::Check(KeyOf(removed[0].text, name) && SameName(name, key), "a write changed another line", detail);
    }
    if (!replaced && added.size() - next == 2) {
        const std::string& header = added[next].text;
        fuzz::Check(header.size() >= 2 && header.front() == '[' && header.back() == ']' &&
                        SameName(header.substr(1, header.size() - 2), section) && added[next].ending == "\r\n",
                    "a write added a line that is not the section's header", detail);
        ++next;
    }
    fuzz::Check(added.size() - next == 1, "a write added more lines than its key's", detail);
    const Line& line = added[next];
    fuzz::Check(KeyOf(line.text, name) && SameName(name, key) && line.text.substr(line.text.find('=') + 1) == value,
                "a write's line is not the key with its value", detail);
    const std::string ending = replaced && !removed[0].ending.empty() ? removed[0].ending : "\r\n";
    fuzz::Check(line.ending == ending, "a write's line has the wrong ending", detail);
    if (replaced) {
        const std::string& old = removed[0].text;
        fuzz::Check(line.text.compare(0, line.text.find('='), old, 0, old.find('=')) == 0,
                    "a replaced line lost its text before '='", detail);
    }
}

// A delete removed at most one line, a line of the key. Only between a line ending in a lone CR
// and a blank line ending in LF, which would join, a blank line takes its place.
void CheckDelete(const std::string& before, const std::string& after, const std::string& key) {
    const std::vector<Line> lines = Lines(before);
    std::vector<Line> removed, added;
    const std::size_t at = Changed(lines, Lines(after), removed, added);
    const std::string detail = "before " + fuzz::Shown(before) + "\nafter  " + fuzz::Shown(after);
    fuzz::Check(removed.size() <= 1 && added.size() <= removed.size(), "a delete changed other lines", detail);
    if (removed.empty()) return;
    std::string name;
    fuzz::Check(KeyOf(removed[0].text, name) && SameName(name, key), "a delete removed another line", detail);
    const bool joins = at > 0 && lines[at - 1].ending == "\r" && at + 1 < lines.size() &&
                       lines[at + 1] == Line{"", "\n"};
    fuzz::Check(joins ? added.size() == 1 && added[0] == Line{"", "\r\n"} : added.empty(),
                "a delete joined or split the lines around it", detail);
}

// UTF-8 text as UTF-16 code units, by the C library; false when it is not well-formed.
bool ToUnits(const std::string& utf8, std::u16string& units) {
    static const bool locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    fuzz::Check(locale, "no UTF-8 locale");
    units.clear();
    std::mbstate_t state{};
    const char* at = utf8.data();
    const char* const end = at + utf8.size();
    for (;;) {
        char16_t unit;
        // The second half of a pair comes from a call of its own, also after the last byte.
        const std::size_t length = std::mbrtoc16(&unit, at, static_cast<std::size_t>(end - at), &state);
        if (length == static_cast<std::size_t>(-3)) {
            units.push_back(unit);
            continue;
        }
        if (at == end) return true;
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) return false;
        // The C library also takes forms beyond U+10FFFF, which UTF-8 does not have.
        const unsigned char lead = static_cast<unsigned char>(*at);
        if (length > 4 || lead > 0xF4 || (lead == 0xF4 && static_cast<unsigned char>(at[1]) >= 0x90)) return false;
        units.push_back(unit);
        at += length == 0 ? 1 : length;
    }
}

void AppendBytes(std::string& bytes, const std::u16string& units, bool bigEndian) {
    for (char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
}

// A file's text in one form for the line checks: bytes for an 8-bit file, and for a UTF-16 file
// each unit below 0x80 as its byte and every other unit as three bytes above 0x7F, so that units
// map one to one and only ASCII units can be delimiters.
struct Form {
    std::string mark;  // the byte-order mark, if any
    bool utf16 = false;
    bool bigEndian = false;
    std::string text;
    std::string oddByte;  // a UTF-16 file's odd last byte
};

void AppendMapped(std::string& text, char16_t unit) {
    if (unit < 0x80) {
        text += static_cast<char>(unit);
    } else {
        text += static_cast<char>(0x80 | (unit >> 12));
        text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

Form FormOf(const std::string& bytes) {
    Form form;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        form.mark = bytes.substr(0, 3);
        form.text = bytes.substr(3);
        return form;
    }
    form.utf16 = bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0;
    if (!form.utf16) {
        form.text = bytes;
        return form;
    }
    form.mark = bytes.substr(0, 2);
    form.bigEndian = bytes[0] == '\xFE';
    std::size_t at = 2;
    for (; at + 1 < bytes.size(); at += 2) {
        const unsigned first = static_cast<unsigned char>(bytes[at]);
        const unsigned second = static_cast<unsigned char>(bytes[at + 1]);
        AppendMapped(form.text, static_cast<char16_t>(form.bigEndian ? first << 8 | second : second << 8 | first));
    }
    form.oddByte = bytes.substr(at);
    return form;
}

// A name or value as it stands in a file of that form; false when it is not well-formed UTF-8
// for a UTF-16 file.
bool InForm(const Form& form, const std::string& text, std::string& mapped) {
    if (!form.utf16) {
        mapped = text;
        return true;
    }
    std::u16string units;
    if (!ToUnits(text, units)) return false;
    mapped.clear();
    for (char16_t unit : units) AppendMapped(mapped, unit);
    return true;
}

// The next field up to 0x1F, cut at a NUL as a C string would be.
std::string Field(const std::string& input, std::size_t& at) {
    std::size_t end = input.find('\x1f', at);
    if (end == std::string::npos) end = input.size();
    std::string field = input.substr(at, end - at);
    at = end < input.size() ? end + 1 : end;
    return field;
}

std::string AsCString(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    const std::string op = Field(input, at);
    const std::string section = AsCString(Field(input, at));
    const std::string key = AsCString(Field(input, at));
    const std::string value = AsCString(Field(input, at));
    const std::string file = input.substr(at);
    const unsigned long bufferSize = op.size() >= 2 ? static_cast<unsigned char>(op[1]) + 1UL : 256;
    std::string before = file;
    if (op.size() >= 3 && op[2] == 'u') before = "\xEF\xBB\xBF" + file;
    if (op.size() >= 3 && (op[2] == 'l' || op[2] == 'b')) {
        std::u16string units;
        if (!ToUnits(file, units)) return 0;
        before = op[2] == 'l' ? "\xFF\xFE" : "\xFE\xFF";
        AppendBytes(before, units, op[2] == 'b');
    }

    WriteBytes(before);
    Get(section, key, bufferSize);
    if (op.empty() || (op[0] != 'w' && op[0] != 'd')) return 0;

    const Form old = FormOf(before);
    std::string formSection, formKey, formValue;
    const bool holdable = InForm(old, section, formSection) && InForm(old, key, formKey) &&
                          HoldableSection(formSection) && HoldableKey(formKey);
    if (op[0] == 'w') {
        fuzz::Check(profile::WriteString(section.c_str(), key.c_str(), value.c_str(), FilePath().c_str()),
                    "a write failed");
        const std::string after = ReadBytes();
        const Form now = FormOf(after);
        fuzz::Check(now.mark == old.mark && now.utf16 == old.utf16 && now.oddByte == old.oddByte,
                    "a write changed the file's encoding",
                    "before " + fuzz::Shown(before) + "\nafter  " + fuzz::Shown(after));
        if (!holdable || !InForm(old, value, formValue) || !HoldableValue(formValue)) return 0;
        CheckWrite(old.text, now.text, formSection, formKey, formValue);
        const std::string read = Get(section, key, static_cast<unsigned long>(value.size()) + 1);
        fuzz::Check(read == value, "a value written does not read back",
                    "[" + section + "] " + key + " = " + fuzz::Shown(value) + " read " + fuzz::Shown(read) +
                        "\nfile " + fuzz::Shown(after));
    } else {
        fuzz::Check(profile::WriteString(section.c_str(), key.c_str(), nullptr, FilePath().c_str()),
                    "a delete failed");
        const std::string after = ReadBytes();
        const Form now = FormOf(after);
        fuzz::Check(now.mark == old.mark && now.utf16 == old.utf16 && now.oddByte == old.oddByte,
                    "a delete changed the file's encoding",
                    "before " + fuzz::Shown(before) + "\nafter  " + fuzz::Shown(after));
        if (holdable) CheckDelete(old.text, now.text, formKey);
    }
    return 0;
}
