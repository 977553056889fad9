// The desktops the Linux suites run on, one row each in desktops.def: how the window manager (or
// the nested compositor) starts, and what the desktops' checks expect of it. CMake reads the same
// rows and gives each its suite, linux.desktop.<name>.
#ifndef LUNOXA_LINUX_DESKTOPS_H
#define LUNOXA_LINUX_DESKTOPS_H

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace lx {

// Where the program's display is: the Xvfb itself, or the Xwayland of a compositor nested in it,
// which names its display in its log (mutter, GNOME Shell) or to a session program it starts (KWin).
enum Joined { ON_XVFB, XWAYLAND_IN_LOG, XWAYLAND_TO_SESSION };

struct Desktop {
    const char* name;     // as LUNOXA_DESKTOP names it
    const char* command;  // the window manager's command line, split at spaces
    int buses;            // 0; 1: a session bus; 2: a second one too, given as the system bus
    Joined joined;
    bool runFromCopy;  // run from a copy, without the file capability a container may refuse to execute
    bool composites;   // the window manager composites by itself
    const char* compositor;  // a separate compositor's command line, split at spaces; "" for none
    bool overview;     // opens in an overview, which Escape leaves
    std::vector<std::pair<std::string, std::string>> files;  // written into its HOME before it starts
    // What the checks expect: where the corner's resize grip is (pixels outside the frame: an
    // invisible border); how many pixels the window may lag behind a drag's end, in each direction
    // (fluxbox starts a drag from a motion after the press, not from the press); the frame's
    // shadow drawn beneath the holes; a corner drag after a second start, with quicker pointer steps;
    // a resize drawn as an outline while the button is held, and made only once it is let go
    // (fluxbox's default), which a row that does not name it does not do.
    int cornerOutside;
    int dragLag;
    bool shadowInHoles;
    bool quickDrag;
    bool resizesWhenLetGo = false;
};

// A row as a test's parameter is shown: by its name.
inline void PrintTo(const Desktop& row, std::ostream* out) { *out << row.name; }

// Every row, in the order of desktops.def.
const std::vector<Desktop>& Desktops();
// The row of that name, or null.
const Desktop* DesktopNamed(const std::string& name);

}  // namespace lx

#endif
