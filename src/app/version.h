/* The program's title and version: one place for the caption and the version resource. */
#ifndef LUNOXA_VERSION_H
#define LUNOXA_VERSION_H

#define LUNOXA_TITLE "Lunoxa"
#define LUNOXA_VERSION_MAJOR 1
#define LUNOXA_VERSION_MINOR 1
#define LUNOXA_VERSION_REVISION 0
/* The version as users read it: major, then the minor version with at least two digits. */
#define LUNOXA_VERSION_TEXT "1.01"

#ifndef RC_INVOKED
struct Version {
    int major;
    int minor;
    int revision;
};

constexpr const char* AppTitle = LUNOXA_TITLE;
constexpr Version AppVersion = {LUNOXA_VERSION_MAJOR, LUNOXA_VERSION_MINOR, LUNOXA_VERSION_REVISION};
#endif

#endif
