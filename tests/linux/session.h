// The harness's displays: a private Xvfb with one desktop's window manager on it (or a compositor
// nested in it, whose Xwayland is the display), ready once the manager frames a window, and the
// window manager replaced while it runs.
#ifndef LUNOXA_LINUX_SESSION_H
#define LUNOXA_LINUX_SESSION_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../common/waits.h"
#include "desktops.h"

namespace lx {

// Polls as WaitUntil does, with the requests of the given displays (the second may be null) flushed
// before each check: for displays that need not be the one in use.
bool Holds(const std::function<bool()>& condition, waits::Ms timeout, Display* a, Display* b = nullptr);

// The desktop the run's display has (LUNOXA_DESKTOP, openbox when unset): a row of desktops.def.
// With LUNOXA_COMPOSITOR a light window manager gets xcompmgr, unless its row names a compositor;
// LUNOXA_COMPOSITOR=0 starts none, not even the row's.
std::string DesktopName();

// A private X server with a desktop on it, ready, with the processes to end in reverse order.
struct Session {
    std::string name;  // the display's name, ":N"
    Display* display = nullptr;
    Display* screen = nullptr;  // a nested desktop's: the display it shows on, which takes the input
    std::map<std::string, std::string> env;  // what a program needs besides DISPLAY to join it
    std::vector<pid_t> pids;
    pid_t server = 0;   // whose end ends the display: the Xvfb, or the nested desktop's compositor
    pid_t manager = 0;  // the window manager now running
    std::filesystem::path folder;
    std::map<std::string, std::string> managerEnv;  // the window managers' HOME, runtime folder and buses
};
// Starts Xvfb on a free display number, its output in log; returns its process id and gives the
// display's name (":N"), or 0 and an empty name when it does not start.
pid_t StartXvfb(const std::filesystem::path& log, std::string& name);
// Starts the run's desktop, or the named one, in the folder.
bool StartSession(Session& session, const std::filesystem::path& folder);
bool StartSession(Session& session, const std::filesystem::path& folder, const std::string& desktop);
// Every call of this harness goes to that session's display from here on; null goes back to the run's.
void UseSession(const Session* session);
void EndSession(Session& session);
// What a program needs besides DISPLAY to join the display in use (a nested desktop's XAUTHORITY).
const std::map<std::string, std::string>& SessionEnv();

// A compositor runs on the display: its screen's compositing selection has an owner.
bool Composited(Display* on);

// Replaces the session's window manager, while its windows stay, by the window manager of another
// row on the same X server (with --replace, and with that row's compositor); true once the new one
// holds the screen, names a check window of its own and frames windows. The old process may
// outlive the change.
bool ReplaceManager(Session& session, const std::string& desktop);

// The window manager on the display frames a new window: a probe window mapped above the others,
// framed (its WM_STATE or _NET_FRAME_EXTENTS set) and shown on the screen, then destroyed. A
// manager that has just named itself on the root may still drop the windows mapped before this
// holds. With leaveOverview, Escape is pressed until the probe shows, for a shell that opens in its
// overview.
bool ManagesWindows(Display* display, Display* screen, waits::Ms timeout, bool leaveOverview = false);

}  // namespace lx

#endif
