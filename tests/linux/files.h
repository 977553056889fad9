// Files the tests write and read: whole files, keys of a settings file, writes counted as they
// happen, and test pictures.
#ifndef LUNOXA_LINUX_FILES_H
#define LUNOXA_LINUX_FILES_H

#include <filesystem>
#include <functional>
#include <string>

#include "../common/file_events.h"

namespace lx {

// Counts the completed writes of a file: a close after writing or a rename onto its name.
struct WriteCounter {
    explicit WriteCounter(const std::filesystem::path& file);
    int Count();  // all so far
    FileEvents events;
    int count = 0;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& text);
// The value of a key in a settings file as a simple reading sees it; "\x01" when the key is absent.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key);
int KeyCount(const std::string& text, const std::string& key);

// Test pictures written as binary PPM, which every GdkPixbuf reads.
void WritePpm(const std::filesystem::path& file, int width, int height,
              const std::function<unsigned long(int, int)>& rgb);

}  // namespace lx

#endif
