// The conversions between the program's text and the ANSI code page on POSIX systems, where that
// code page is UTF-8: for the Linux program and for the test programs that link the profile calls.
#include <string>

#include "platform/platform.h"

namespace platform {

// Both ways pass the bytes unchanged: a file name is bytes on Linux, and one in Latin-1 (a folder
// copied from an older system) names its file only as stored. Nothing read from the file is shown
// as text.
bool ToAnsi(const std::string& text, std::string& ansi, unsigned long&) {
    ansi = text;
    return true;
}

bool FromAnsi(const std::string& ansi, std::string& text, unsigned long&) {
    text = ansi;
    return true;
}

}  // namespace platform
