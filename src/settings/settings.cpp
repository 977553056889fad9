// ReadIni and WriteIni: one call of the profile functions each, texts in the ANSI code page and the
// file by its full Unicode path.
#include "settings/settings.h"

#include "app/app.h"
#include "platform/platform.h"

namespace {

const unsigned long BUFFER_SIZE = 256;

std::string ReadFailed(unsigned long error) {
    platform::ShowMessage(platform::ErrorText(error), std::string(), MB_ICONEXCLAMATION);
    return std::string();
}

}  // namespace

std::string ReadIni(const std::string& section, const std::string& key, const std::string& fallback) {
    std::string buffer(BUFFER_SIZE, '\0');
    std::string ansiSection, ansiKey, ansiFallback, text;
    unsigned long error = platform::ERROR_OUT_OF_MEMORY;
    if (!platform::ToAnsi(section, ansiSection, error) || !platform::ToAnsi(key, ansiKey, error) ||
        !platform::ToAnsi(fallback, ansiFallback, error))
        return ReadFailed(error);
    // The call's outcome is not looked at: a missing file or key simply yields the fallback. The
    // path stays in Unicode: in the ANSI code page a folder such as "café" could name another.
    platform::GetPrivateProfileStringA(ansiSection.c_str(), ansiKey.c_str(), ansiFallback.c_str(), &buffer[0],
                                       BUFFER_SIZE, IniPath.c_str());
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
