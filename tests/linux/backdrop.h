// Windows of the tests' own on the display in use: a backdrop of one colour that counts the clicks
// it gets, and the desktop's settings as a settings daemon hands them to GTK programs.
#ifndef LUNOXA_LINUX_BACKDROP_H
#define LUNOXA_LINUX_BACKDROP_H

#include <X11/Xlib.h>

#include <map>
#include <string>

namespace lx {

// A frameless window of one colour that records the button presses it gets. A desktop window stays
// below the others even when clicked; an ordinary one is raised over them by a click or Raise.
struct Backdrop {
    Window window = 0;
    Backdrop(int x, int y, int width, int height, unsigned long rgb, bool desktop = true);
    ~Backdrop();
    int Presses();  // presses received so far
    void Raise();
    int presses = 0;
};

// The desktop's settings as a settings daemon hands them to GTK programs (XSETTINGS, whole
// numbers only), for as long as this lives; Set changes them as a user's choice does.
struct XSettings {
    explicit XSettings(const std::map<std::string, int>& values);
    ~XSettings();
    void Set(const std::map<std::string, int>& values);
    Window window = 0;
    unsigned serial = 0;
};

}  // namespace lx

#endif
