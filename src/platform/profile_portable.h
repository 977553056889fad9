// Profile (INI) file functions for builds without Windows, behaving as the system's own do.
#ifndef LUNOXA_PROFILE_PORTABLE_H
#define LUNOXA_PROFILE_PORTABLE_H

namespace profile {

// As GetPrivateProfileStringA: the value of key in section, or fallback; copied into buffer, cut to size - 1.
unsigned long GetString(const char* section, const char* key, const char* fallback, char* buffer, unsigned long size,
                        const char* file);

// As WritePrivateProfileStringA: sets key in section to value, creating the file, section and key as needed.
bool WriteString(const char* section, const char* key, const char* value, const char* file);

}  // namespace profile

#endif
