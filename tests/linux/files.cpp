// Files the tests write and read: whole files, settings keys, counted writes and PPM pictures.
#include "files.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace lx {

// The watch is on the parent folder, because inotify reports IN_MOVED_TO for a directory's
// entries: a file replaced by a rename is a new inode, which a watch on the old one would miss.
WriteCounter::WriteCounter(const fs::path& file)
    : events(file.parent_path().string(), IN_CLOSE_WRITE | IN_MOVED_TO, file.filename().string()) {}

int WriteCounter::Count() { return count += events.Count(); }

std::string ReadFile(const fs::path& file) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string IniValue(const std::string& text, const std::string& section, const std::string& key) {
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        // Lines ending in CRLF would otherwise leave a carriage return at the end of the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // For "[General]" the bracket is found at 8, so 7 characters from position 1 give
            // "General".
            current = line.substr(1, line.find(']') - 1);
        } else if (current == section && line.compare(0, key.size() + 1, key + "=") == 0) {
            // The first match wins; case and spaces count, so "Key =1" is no match for "Key".
            return line.substr(key.size() + 1);
        }
    }
    // Unlike an empty string, this tells an absent key from one written as "key=".
    return "\x01";
}

// Sections are ignored here, so the same key in two sections counts twice.
int KeyCount(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0) ++count;
    return count;
}

void WritePpm(const fs::path& file, int width, int height, const std::function<unsigned long(int, int)>& rgb) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long c = rgb(x, y);
            out.put(static_cast<char>((c >> 16) & 0xFF))
                .put(static_cast<char>((c >> 8) & 0xFF))
                .put(static_cast<char>(c & 0xFF));
        }
}

}  // namespace lx
