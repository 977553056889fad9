// Settings access: ReadIni and WriteIni, the only ways to the settings file, and its keys.
#ifndef LUNOXA_SETTINGS_H
#define LUNOXA_SETTINGS_H

#include <string>

// One key of the settings file, with the value a read falls back to when it is absent.
struct SettingKey {
    const char* section;
    const char* key;
    const char* fallback;
};

// Every key the program reads or writes. "FileName" and "Rate" are the user's: never written.
constexpr SettingKey KEY_FILENAME = {"Picture", "FileName", ""};
constexpr SettingKey KEY_TOP = {"Window", "Top", ""};
constexpr SettingKey KEY_LEFT = {"Window", "Left", ""};
constexpr SettingKey KEY_WIDTH = {"Window", "Width", ""};
constexpr SettingKey KEY_HEIGHT = {"Window", "Height", ""};
constexpr SettingKey KEY_HALF = {"Window", "Half", ""};
constexpr SettingKey KEY_FRONT = {"Window", "Front", ""};
constexpr SettingKey KEY_RATE = {"Window", "Rate", "50"};

// The value written for a mode that is on; off is the empty text.
constexpr const char* VALUE_ON = "True";

// Reads one value, whole however long; a failure of the read itself shows a warning and gives the
// empty text.
std::string ReadIni(const std::string& section, const std::string& key, const std::string& fallback);
std::string ReadIni(const SettingKey& key);

// Writes one value, also an empty one (which keeps the key, with nothing after "="). Failures are
// not reported: the value is simply not stored.
void WriteIni(const std::string& section, const std::string& key, const std::string& value);
void WriteIni(const SettingKey& key, const std::string& value);

#endif
