// The harness's displays: Xvfb on a free display number with a desktop of desktops.def on it,
// started once per run of the driver (so once per suite), further sessions that tests start, the
// window manager replaced while it runs, and the display every call goes to.
#include "harness.h"
// After GoogleTest, as the harness has it.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "processes.h"

namespace fs = std::filesystem;

namespace lx {

bool Composited(Display* on) {
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(on));
    return XGetSelectionOwner(on, XInternAtom(on, selection.c_str(), False)) != None;
}

namespace {

Display* display = nullptr;
Display* screen = nullptr;
std::string displayName;
std::map<std::string, std::string> sessionEnv;
const Session* ownSession = nullptr;  // the run's own, while a test works on another
fs::path work;

// Windows of other programs come and go while they are read: such errors only mean "gone".
int IgnoreError(Display*, XErrorEvent*) { return 0; }

bool HasProperty(Display* on, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(on, window, XInternAtom(on, name, False), 0, 1, False, AnyPropertyType, &type,
                                    &format, &count, &after, &data) == Success &&
                 type != None;
    if (data) XFree(data);
    return found;
}

// The window a running manager names as its check window, on the root and on the window itself;
// None while no manager runs, also where one that has ended left the root's property behind.
Window CheckWindow(Display* on) {
    const Atom check = XInternAtom(on, "_NET_SUPPORTING_WM_CHECK", False);
    auto named = [&](Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = None;
        if (XGetWindowProperty(on, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            type == XA_WINDOW && count == 1)
            found = static_cast<Window>(*reinterpret_cast<const long*>(data));
        if (data) XFree(data);
        return found;
    };
    const Window window = named(DefaultRootWindow(on));
    return window != None && named(window) == window ? window : None;
}


std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A nested compositor names its Xwayland display in its log and keeps the key to it in the runtime
// folder (mutter, GNOME Shell); KWin's session program writes the name, and KWin's Xwayland takes
// no key. From here on the session's clients use that display, and its screen is the Xvfb's.
bool JoinNested(Session& session, const Desktop& row) {
    std::string number;
    Holds(
        [&] {
            std::string log = ReadFile(session.folder / "manager.log"), mark = "Using public X11 display :";
            if (row.joined == XWAYLAND_TO_SESSION) log = ReadFile(session.folder / "xwayland"), mark = ":";
            size_t at = log.find(mark);
            if (at == std::string::npos) return false;
            number =
                log.substr(at + mark.size(), log.find_first_not_of("0123456789", at + mark.size()) - at - mark.size());
            return !number.empty();
        },
        waits::SHOWS, session.display);
    if (number.empty()) return false;
    std::string key;
    for (const auto& entry : fs::directory_iterator(session.folder / "run"))
        if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) key = entry.path().string();
    session.screen = session.display;
    session.name = ":" + number;
    if (!key.empty()) {
        session.env["XAUTHORITY"] = key;
        setenv("XAUTHORITY", key.c_str(), 1);
    }
    session.display = XOpenDisplay(session.name.c_str());
    return session.display != nullptr;
}

// The buses the row asks for that the session has not started yet: a session bus, and a second
// one given as the system bus.
bool StartBuses(Session& session, int buses) {
    const char* names[] = {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"};
    for (int i = 0; i < buses && i < 2; ++i) {
        if (session.managerEnv.count(names[i])) continue;
        std::string address;
        session.pids.push_back(SpawnAnnouncing({"dbus-daemon", "--session", "--nofork", "--print-address=3"},
                                               session.managerEnv, session.folder / "bus.log", address));
        if (address.empty()) return false;
        session.managerEnv[names[i]] = address;
    }
    return true;
}

// Starts the row's window manager on the session's display (replacing the one running when asked)
// and, where the row has one, its compositor; true once a window it frames shows on the screen.
bool StartManager(Session& session, const Desktop& row, bool replace) {
    if (!StartBuses(session, row.buses)) return false;
    for (const auto& [path, text] : row.files) {
        fs::create_directories((session.folder / "home" / path).parent_path());
        WriteFile(session.folder / "home" / path, text);
    }
    std::vector<std::string> argv = Words(row.command);
    if (replace && std::find(argv.begin(), argv.end(), "--replace") == argv.end()) argv.push_back("--replace");
    if (row.runFromCopy) {
        fs::copy_file(fs::path("/usr/bin") / argv[0], session.folder / argv[0], fs::copy_options::overwrite_existing);
        argv[0] = (session.folder / argv[0]).string();
    }
    if (row.joined == XWAYLAND_TO_SESSION) {
        WriteFile(session.folder / "session", "#!/bin/sh\necho \"$DISPLAY\" >'" +
                                                  (session.folder / "xwayland").string() + "'\nexec sleep 100000\n");
        fs::permissions(session.folder / "session", fs::perms::owner_all);
        argv.insert(argv.end(), {"--x11-display", session.name, (session.folder / "session").string()});
    }
    // The manager of the screen owns its WM_S selection; a new one takes it over from the old.
    const Atom managing =
        XInternAtom(session.display, ("WM_S" + std::to_string(DefaultScreen(session.display))).c_str(), False);
    const Window replaced = XGetSelectionOwner(session.display, managing), replacedCheck = CheckWindow(session.display);
    session.manager = Spawn(argv, session.managerEnv, session.folder / "manager.log");
    session.pids.push_back(session.manager);
    if (row.joined != ON_XVFB) {
        session.server = session.manager;
        if (!JoinNested(session, row)) return false;
    }
    // Until the new manager holds the screen, the old one may frame the probe, and its check window
    // pass for the new one's. The old process is not waited for: a replaced openbox at times hangs
    // for good inside Xlib as it closes its display (an extension's event arriving then), and the
    // new manager goes on without it; it ends with the session.
    if (replace && !Holds(
                       [&] {
                           const Window owner = XGetSelectionOwner(session.display, managing);
                           return owner != None && owner != replaced;
                       },
                       waits::SHOWS, session.display))
        return false;
    const bool named = Holds(
        [&] {
            const Window check = CheckWindow(session.display);
            return check != None && check != replacedCheck;
        },
        waits::SHOWS, session.display);
    if (!named) return false;
    // The row's separate compositor, or xcompmgr where the run asks for one and the manager has none;
    // none where the run asks for none.
    const char* asked = std::getenv("LUNOXA_COMPOSITOR");
    std::vector<std::string> separate = Words(row.compositor);
    if (asked && std::string(asked) == "0")
        separate.clear();
    else if (separate.empty() && asked && !row.composites)
        separate = {"xcompmgr"};
    if (!separate.empty())
        session.pids.push_back(Spawn(separate, {{"DISPLAY", session.name}}, session.folder / "compositor.log"));
    if ((row.composites || !separate.empty()) &&
        !Holds([&] { return Composited(session.display); }, waits::SHOWS, session.display))
        return false;
    // The probe comes from a connection of its own, which ends with it: a window manager may treat a
    // client's later windows by its first one (nested mutter left a later window of the tests unshown).
    Display* probing = XOpenDisplay(session.name.c_str());
    if (!probing) return false;
    const bool managed =
        ManagesWindows(probing, session.screen ? session.screen : session.display, waits::SHOWS, row.overview);
    XCloseDisplay(probing);
    return managed;
}

// The private display: Xvfb on a free display number, the run's desktop ready on it.
class Environment : public testing::Environment {
  public:
    void SetUp() override {
        const char* root = std::getenv("LUNOXA_LINUX_WORK");
        // Absolute: the window managers and programs are given folders in it as HOME and XDG folders.
        work = fs::absolute(root ? fs::path(root) : fs::temp_directory_path() / "lunoxa-linux-e2e");
        fs::remove_all(work);
        fs::create_directories(work / "home");
        XSetErrorHandler(IgnoreError);
        ASSERT_TRUE(StartSession(session, work / "session")) << "the desktop " << DesktopName() << " did not start";
        ownSession = &session;
        UseSession(nullptr);
    }
    void TearDown() override {
        EndSession(session);
        display = screen = nullptr;
    }

  private:
    Session session;
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

Display* Dpy() { return display; }
Display* Screen() { return screen; }
Window Root() { return DefaultRootWindow(display); }
std::string DisplayName() { return displayName; }
Atom AtomNamed(const char* name) { return XInternAtom(display, name, False); }
const std::map<std::string, std::string>& SessionEnv() { return sessionEnv; }
fs::path WorkFolder() { return work; }

std::string DesktopName() {
    const char* name = std::getenv("LUNOXA_DESKTOP");
    return name && *name ? name : "openbox";
}

bool ManagesWindows(Display* on, Display* shownOn, waits::Ms timeout, bool leaveOverview) {
    const unsigned long colour = 0x20C040;
    const int width = 160, height = 120;
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < end) {
        Window probe = XCreateSimpleWindow(on, DefaultRootWindow(on), 100, 100, width, height, 0, 0, colour);
        XStoreName(on, probe, "probe");
        // Kept above the windows there: a manager may stack a new window beneath the active one
        // (KWin does when a program's window took the focus first), whose frame or shadow then
        // covers the probe's corners for good.
        const Atom above = XInternAtom(on, "_NET_WM_STATE_ABOVE", False);
        XChangeProperty(on, probe, XInternAtom(on, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&above), 1);
        XMapWindow(on, probe);
        // A probe still unframed after a second was dropped by a manager still starting: a new one
        // takes its place. Once framed, it is kept until it shows.
        const auto dropped = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        auto lastKey = std::chrono::steady_clock::now();
        bool framed = false;
        managed = Holds(
            [&] {
                framed = framed || HasProperty(on, probe, "WM_STATE") || HasProperty(on, probe, "_NET_FRAME_EXTENTS");
                if (!framed) return std::chrono::steady_clock::now() > dropped;
                int x = 0, y = 0;
                Window child = 0;
                XTranslateCoordinates(on, probe, DefaultRootWindow(on), 0, 0, &x, &y, &child);
                XImage* image = XGetImage(shownOn, DefaultRootWindow(shownOn), x, y, width, height, AllPlanes, ZPixmap);
                bool shown = image != nullptr;
                for (int corner = 0; shown && corner < 4; ++corner)
                    shown = (XGetPixel(image, corner % 2 ? width - 5 : 4, corner / 2 ? height - 5 : 4) & 0xFFFFFF) ==
                            colour;
                if (image) XDestroyImage(image);
                // A shell that opens in its overview shows the probe there as a small picture:
                // Escape, a second apart, until the probe shows where it lies.
                if (!shown && leaveOverview && std::chrono::steady_clock::now() - lastKey > std::chrono::seconds(1)) {
                    KeyCode escape = XKeysymToKeycode(shownOn, XStringToKeysym("Escape"));
                    XTestFakeKeyEvent(shownOn, escape, True, CurrentTime);
                    XTestFakeKeyEvent(shownOn, escape, False, CurrentTime);
                    lastKey = std::chrono::steady_clock::now();
                }
                return shown;
            },
            std::chrono::duration_cast<waits::Ms>(end - std::chrono::steady_clock::now()), on, shownOn) &&
            framed;
        XDestroyWindow(on, probe);
        XSync(on, False);
    }
    return managed;
}

pid_t StartXvfb(const fs::path& log, std::string& name) {
    std::string number;
    const pid_t xvfb = SpawnAnnouncing({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                        "+extension", "Composite", "-noreset"},
                                       {}, log, number);
    if (number.empty()) {
        EndProcess(xvfb);
        name.clear();
        return 0;
    }
    name = ":" + number;
    return xvfb;
}

bool StartSession(Session& session, const fs::path& folder) { return StartSession(session, folder, DesktopName()); }

bool StartSession(Session& session, const fs::path& folder, const std::string& desktop) {
    const Desktop* row = DesktopNamed(desktop);
    if (!row) return false;
    session.folder = folder;
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all);
    pid_t xvfb = StartXvfb(folder / "xvfb.log", session.name);
    if (xvfb == 0) return false;
    session.pids.push_back(xvfb);
    session.server = xvfb;
    session.display = XOpenDisplay(session.name.c_str());
    if (!session.display) return false;
    session.managerEnv = {{"DISPLAY", session.name},
                          {"HOME", (folder / "home").string()},
                          {"XDG_RUNTIME_DIR", (folder / "run").string()},
                          {"XDG_CONFIG_HOME", (folder / "home" / "config").string()},
                          {"NO_AT_BRIDGE", "1"}};
    return StartManager(session, *row, false);
}

bool ReplaceManager(Session& session, const std::string& desktop) {
    const Desktop* row = DesktopNamed(desktop);
    return row && row->joined == ON_XVFB && StartManager(session, *row, true);
}

void UseSession(const Session* session) {
    if (!session) session = ownSession;
    display = session->display;
    screen = session->screen ? session->screen : session->display;
    displayName = session->name;
    sessionEnv = session->env;
}

void EndSession(Session& session) {
    if (session.display) XCloseDisplay(session.display);
    if (session.screen) XCloseDisplay(session.screen);
    session.display = session.screen = nullptr;
    for (auto it = session.pids.rbegin(); it != session.pids.rend(); ++it) EndProcess(*it);
    session.pids.clear();
}

}  // namespace lx
