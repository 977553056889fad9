// The recording stand-in for the platform layer, used by the native tests: what the program asked
// the platform to do, and the answers the platform gives back.
#ifndef LUNOXA_PLATFORM_FAKE_H
#define LUNOXA_PLATFORM_FAKE_H

#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

struct State {
    // Every call, in order, as "Name(arguments)".
    std::vector<std::string> calls;

    // Answers.
    bool previousInstance = false;
    std::string exeFolder = "C:\\Tools";
    char pathSeparator = '\\';
    double twipsPerPixel = 15;
    platform::Geometry geometry = {1500, 1200, 2085, 1725};
    int clientWidth = 131;
    int clientHeight = 79;
    long exStyle = 0x100;  // WS_EX_WINDOWEDGE, as the system adds it
    int chosenItem = 0;    // what the popup menu delivers; 0 chooses nothing
    std::string decimalSeparator = ".";
    bool failToAnsi = false;
    bool failFromAnsi = false;
    // The ANSI code page: UTF-8 itself, or with this set Latin-1, which lacks most characters.
    bool latin1 = false;
    bool pictureLoads = false;
    int pictureWidth = 0;
    int pictureHeight = 0;

    // What the program set.
    std::string appTitle;
    double clientWidthTwips = 0;
    double clientHeightTwips = 0;

    // What the window holds.
    bool loaded = false;
    bool unloaded = false;
    std::vector<std::pair<int, std::string>> menu;
    std::vector<int> marked;  // the items that can carry a check mark
    std::map<int, bool> checks;
};

State& Get();
void Reset();

// The calls whose text starts with prefix, in order.
std::vector<std::string> CallsStartingWith(const std::string& prefix);

}  // namespace fake

#endif
