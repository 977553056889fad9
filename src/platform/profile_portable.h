// The profile (INI) file functions of every build, behaving as the system's own do, but keeping
// every line they do not change and the file's own encoding (ANSI, UTF-8, UTF-16 LE or BE).
// Each platform puts them in the place of GetPrivateProfileStringA and WritePrivateProfileStringA
// (platform.h); they use the platform's ReadWholeFile and ReplaceWholeFile (profile_win.cpp on
// Windows, file_posix.cpp elsewhere) and its ToAnsi and FromAnsi.
#ifndef LUNOXA_PROFILE_PORTABLE_H
#define LUNOXA_PROFILE_PORTABLE_H

namespace profile {

// As GetPrivateProfileStringA: the value of key in section, or fallback; copied into buffer, cut to
// size - 1. Section, key, fallback and the result are in the ANSI code page; file is the file's
// full path in UTF-8.
unsigned long GetString(const char* section, const char* key, const char* fallback, char* buffer, unsigned long size,
                        const char* file);

// As WritePrivateProfileStringA: sets key in section to value (a null value deletes the key),
// creating the file, section and key as needed; texts as for GetString. False when the file
// could not be written, or would grow past platform::MAX_SETTINGS_BYTES, which leaves it as it was.
bool WriteString(const char* section, const char* key, const char* value, const char* file);

}  // namespace profile

#endif
