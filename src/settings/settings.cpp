// ReadIni and WriteIni: one call of the profile functions each (a value too long for the first
// room read again with more), texts in the ANSI code page and the file by its full Unicode path.
#include "settings/settings.h"

#include "app/app.h"
#include "platform/platform.h"

namespace {

// The first read's room; a value that fills it is read again with twice the room, as far as a
// settings file can hold, so that a long value is never taken for its own beginning (a picture
// name cut short could name another file).
const unsigned long BUFFER_SIZE = 256;

std::string ReadFailed(unsigned long error) {
    platform::ShowMessage(platform::ErrorText(error), std::string(), MB_ICONEXCLAMATION);
    return std::string();
}

}  // namespace

std::string ReadIni(const std::string& section, const std::string& key, const std::string& fallback) {
    std::string buffer;
    std::string ansiSection, ansiKey, ansiFallback, text;
    unsigned long error = platform::ERROR_OUT_OF_MEMORY;
    if (!platform::ToAnsi(section, ansiSection, error) || !platform::ToAnsi(key, ansiKey, error) ||
        !platform::ToAnsi(fallback, ansiFallback, error))
        return ReadFailed(error);
    // A missing file or key simply yields the fallback; of the call's outcome only the length is
    // looked at, to see whether the value filled the room. The path stays in Unicode: in the ANSI
    // code page a folder such as "café" could name another.
    for (unsigned long size = BUFFER_SIZE;; size *= 2) {
        buffer.assign(size, '\0');
        const unsigned long count = platform::GetPrivateProfileStringA(
            ansiSection.c_str(), ansiKey.c_str(), ansiFallback.c_str(), &buffer[0], size, IniPath.c_str());
        if (count + 1 < size || size > platform::MAX_SETTINGS_BYTES) break;
    }
    if (!platform::FromAnsi(buffer, text, error)) return ReadFailed(error);
    return text.substr(0, text.find('\0'));
}

std::string ReadIni(const SettingKey& key) { return ReadIni(key.section, key.key, key.fallback); }

void WriteIni(const std::string& section, const std::string& key, const std::string& value) {
    std::string ansiSection, ansiKey, ansiValue;
    unsigned long error = 0;
    if (!platform::ToAnsi(section, ansiSection, error) || !platform::ToAnsi(key, ansiKey, error) ||
        !platform::ToAnsi(value, ansiValue, error))
        return;
    platform::WritePrivateProfileStringA(ansiSection.c_str(), ansiKey.c_str(), ansiValue.c_str(), IniPath.c_str());
}

void WriteIni(const SettingKey& key, const std::string& value) { WriteIni(key.section, key.key, value); }
