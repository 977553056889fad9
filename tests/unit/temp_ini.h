// A settings file of its own for each test: a fresh temporary folder, IniPath pointing into it.
#ifndef LUNOXA_TEMP_INI_H
#define LUNOXA_TEMP_INI_H

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/app.h"

// Gives a test its own settings file: construction makes a new folder and points IniPath into it,
// Write and Read go through IniPath, and destruction deletes the folder.
struct TempIni {
    std::filesystem::path folder;

    TempIni() {
        std::random_device random;
        // create_directory returns false for a folder that already exists, so a taken name leads
        // to another draw.
        do folder = std::filesystem::temp_directory_path() / ("lunoxa-ini-" + std::to_string(random()));
        while (!std::filesystem::create_directory(folder));
        IniPath = (folder / "Lunoxa.ini").string();
    }
    ~TempIni() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void Write(const std::string& bytes) const { std::ofstream(IniPath, std::ios::binary) << bytes; }
    std::string Read() const {
        std::ifstream in(IniPath, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
};

#endif
