// The profile functions' conversions for test programs on Linux, where the ANSI code page is UTF-8:
// texts pass unchanged.
#include <string>

#include "platform/platform.h"

namespace platform {

bool ToAnsi(const std::string& text, std::string& ansi, unsigned long&) {
    ansi = text;
    return true;
}

bool FromAnsi(const std::string& ansi, std::string& text, unsigned long&) {
    text = ansi;
    return true;
}

}  // namespace platform
