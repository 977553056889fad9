// The process-wide settings path and the entry routine's pure parts.
#ifndef LUNOXA_APP_H
#define LUNOXA_APP_H

#include <string>

// Full path of the settings file, set once by Main and read by every settings access.
extern std::string IniPath;

// The settings file's path for a folder (which ends in the platform's separator only at a root).
std::string MakeIniPath(const std::string& folder);

#endif
