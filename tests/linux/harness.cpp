// The Linux end-to-end harness: the private display and its window manager, started once per run
// of the driver (so once per suite), the program's runs, and Xlib readings of the screen.
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace lx {

namespace {

Display* display = nullptr;
std::string displayName;
Display* screen = nullptr;  // where the user looks and types: the display itself, or the one a nested desktop shows on
std::map<std::string, std::string> sessionEnv;  // what a program needs besides DISPLAY to join the display
const Session* ownSession = nullptr;  // the run's own, while a test works on another
fs::path work;

// Starts a program with the given environment added to a clean one; returns its process id. The
// program dies with the driver, so that a driver ended by a timeout leaves no display behind.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, const fs::path& output,
            int keepFd = -1) {
    std::map<std::string, std::string> all;
    for (const char* name : {"PATH", "LANG", "LC_ALL", "GDK_SCALE"})
        if (const char* value = std::getenv(name)) all[name] = value;
    for (const auto& [name, value] : env) all[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : all)
        if (value != UNSET) entries.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : entries) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid < 0 ? 0 : pid;
    // The child: only calls that are safe between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    int in = open("/dev/null", O_RDONLY), out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (keepFd >= 0) dup2(keepFd, 3);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

void EndProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

Atom A(const char* name) { return XInternAtom(display, name, False); }

// Windows of other programs come and go while they are read: such errors only mean "gone".
int IgnoreError(Display*, XErrorEvent*) { return 0; }

std::string TestName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "run";
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// A line a program writes on a pipe given to it as descriptor 3 (Xvfb's display number, the bus
// daemon's address); empty if it ends first.
std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    close(fd);
    return line;
}

// Starts a program that announces itself on descriptor 3, and reads the announcement.
pid_t SpawnAnnouncing(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const fs::path& output, std::string& line) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 0;
    pid_t pid = Spawn(argv, env, output, pipeFds[1]);
    close(pipeFds[1]);
    line = ReadLine(pipeFds[0]);
    return pid;
}

bool Owned(Display* on, const std::string& selection) {
    return XGetSelectionOwner(on, XInternAtom(on, selection.c_str(), False)) != None;
}

// The window manager is ready when the root names its check window.
bool ManagerReady(Display* on) {
    return WaitUntil([on] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(on, DefaultRootWindow(on), XInternAtom(on, "_NET_SUPPORTING_WM_CHECK", False),
                                        0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                     count == 1;
        if (data) XFree(data);
        return found;
    });
}

// The private display: Xvfb on a free display number, the run's desktop ready on it.
class Environment : public testing::Environment {
  public:
    void SetUp() override {
        const char* root = std::getenv("LUNOXA_LINUX_WORK");
        work = root ? fs::path(root) : fs::temp_directory_path() / "lunoxa-linux-e2e";
        fs::remove_all(work);
        fs::create_directories(work / "home");
        ASSERT_TRUE(StartSession(session, work / "session")) << "the desktop " << DesktopName() << " did not start";
        ownSession = &session;
        UseSession(nullptr);
        XSetErrorHandler(IgnoreError);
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

pid_t StartProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all = {
        {"DISPLAY", displayName}, {"HOME", (work / "home").string()}, {"NO_AT_BRIDGE", "1"}};
    for (const auto& [name, value] : sessionEnv) all[name] = value;
    for (const auto& [name, value] : env) all[name] = value;
    return Spawn(argv, all, work / "programs.log");
}

void EndProgram(pid_t pid) { EndProcess(pid); }

std::string DesktopName() {
    const char* name = std::getenv("LUNOXA_DESKTOP");
    return name && *name ? name : "openbox";
}

namespace {
// How each desktop's window manager starts, and whether it composites by itself; a light one gets
// xcompmgr when the run asks for a compositor, or the compositor its row names. All but openbox read
// their settings over a session bus.
struct Recipe {
    const char* name;
    std::vector<std::string> argv;
    bool compositing;
    bool bus;
    std::vector<std::string> compositor = {};
};

const Recipe* RecipeOf(const std::string& name) {
    static const Recipe recipes[] = {
        {"openbox", {"openbox", "--sm-disable"}, false, false},
        {"xfwm4", {"xfwm4", "--compositor=on", "--sm-client-disable", "--vblank=off"}, true, true},
        {"mutter", {"mutter", "--x11", "--replace", "--sm-disable"}, true, true},
        {"kwin", {"kwin_x11"}, true, true},
        {"marco", {"marco", "--composite", "--sm-disable"}, true, true},
        {"icewm", {"icewm"}, false, false},
        // xcompmgr's client-side shadows, drawn beneath every frame without an alpha channel.
        {"icewm_shadows", {"icewm"}, false, false, {"xcompmgr", "-c"}},
        // picom with its shadows, which it cuts to outside a frame with an alpha channel only.
        {"icewm_picom", {"icewm"}, false, false, {"picom", "--config", "/dev/null", "--backend", "xrender", "--shadow"}},
        {"fluxbox", {"fluxbox"}, false, false},
        // GNOME and KDE on Wayland: the compositor nested in a window on Xvfb, its Xwayland the
        // program's display. kwin_wayland is run from a copy, which drops the file capability that
        // a container may refuse to execute; it starts a program that writes Xwayland's display name.
        {"gnome_wayland", {"mutter", "--wayland", "--nested"}, true, true},
        {"kde_wayland", {"kwin_wayland", "--xwayland", "--socket", "lunoxa-kde", "--width", "800", "--height", "600",
                         "--no-lockscreen"}, true, true},
    };
    for (const Recipe& r : recipes)
        if (name == r.name) return &r;
    return nullptr;
}
}  // namespace

namespace {
// A nested mutter names its Xwayland display in its log and keeps the key to it in the runtime
// folder; KWin's session program writes the name, and KWin's Xwayland takes no key. From here on
// the session's clients use that display, and its screen is the Xvfb's.
bool JoinNested(Session& session, const fs::path& folder) {
    std::string number;
    WaitUntil([&] {
        std::string log = ReadFile(folder / "manager.log"), mark = "Using public X11 display :";
        if (fs::exists(folder / "xwayland")) log = ReadFile(folder / "xwayland"), mark = ":";
        size_t at = log.find(mark);
        if (at == std::string::npos) return false;
        number = log.substr(at + mark.size(), log.find_first_not_of("0123456789", at + mark.size()) - at - mark.size());
        return !number.empty();
    });
    std::string key;
    for (const auto& entry : fs::directory_iterator(folder / "run"))
        if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) key = entry.path().string();
    if (number.empty()) return false;
    session.screen = session.display;
    session.name = ":" + number;
    if (!key.empty()) {
        session.env["XAUTHORITY"] = key;
        setenv("XAUTHORITY", key.c_str(), 1);
    }
    session.display = XOpenDisplay(session.name.c_str());
    return session.display != nullptr;
}
}  // namespace

bool StartSession(Session& session, const fs::path& folder) {
    const Recipe* recipe = RecipeOf(DesktopName());
    if (!recipe) return false;
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all);
    std::string number;
    pid_t xvfb = SpawnAnnouncing({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                  "+extension", "Composite", "-noreset"},
                                 {}, folder / "xvfb.log", number);
    if (xvfb == 0) return false;
    session.pids.push_back(xvfb);
    session.server = xvfb;
    if (number.empty()) return false;
    session.name = ":" + number;
    session.display = XOpenDisplay(session.name.c_str());
    if (!session.display) return false;
    std::map<std::string, std::string> env = {{"DISPLAY", session.name},
                                              {"HOME", (folder / "home").string()},
                                              {"XDG_RUNTIME_DIR", (folder / "run").string()},
                                              {"XDG_CONFIG_HOME", (folder / "home" / "config").string()},
                                              {"NO_AT_BRIDGE", "1"}};
    if (recipe->bus) {
        std::string address;
        session.pids.push_back(SpawnAnnouncing({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, env,
                                               folder / "bus.log", address));
        if (address.empty()) return false;
        env["DBUS_SESSION_BUS_ADDRESS"] = address;
    }
    std::vector<std::string> argv = recipe->argv;
    const bool kde = recipe->name == std::string("kde_wayland");
    if (kde) {
        fs::copy_file(fs::path("/usr/bin") / argv[0], folder / argv[0], fs::copy_options::overwrite_existing);
        argv[0] = (folder / argv[0]).string();
        WriteFile(folder / "session", "#!/bin/sh\necho \"$DISPLAY\" >'" + (folder / "xwayland").string() +
                                          "'\nexec sleep 100000\n");
        fs::permissions(folder / "session", fs::perms::owner_all);
        argv.insert(argv.end(), {"--x11-display", session.name, (folder / "session").string()});
    }
    session.pids.push_back(Spawn(argv, env, folder / "manager.log"));
    if (kde || recipe->name == std::string("gnome_wayland")) session.server = session.pids.back();
    if ((kde || recipe->name == std::string("gnome_wayland")) && !JoinNested(session, folder)) return false;
    if (!ManagerReady(session.display)) return false;
    std::vector<std::string> separate = recipe->compositor;
    if (separate.empty() && std::getenv("LUNOXA_COMPOSITOR") && !recipe->compositing) separate = {"xcompmgr"};
    bool compositor = recipe->compositing || !separate.empty();
    if (!separate.empty())
        session.pids.push_back(Spawn(separate, {{"DISPLAY", session.name}}, folder / "xcompmgr.log"));
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(session.display));
    if (compositor && !WaitUntil([&] { return Owned(session.display, selection); })) return false;
    // A compositing manager paints its first frames a little after it takes the selection.
    if (compositor) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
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

fs::path WorkFolder() { return work; }

int Scale() {
    const char* scale = std::getenv("GDK_SCALE");
    return scale && std::atoi(scale) > 1 ? std::atoi(scale) : 1;
}

std::string Twips(int pixels) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", pixels * 15.0 / Scale());
    return text;
}

unsigned long FixturePixel(int x, int y) {
    if (x == 5 && y == 1) return 0x00FF00;
    return x < FIXTURE_WIDTH / 2 ? 0x8B0000 : 0xFFFFFF;
}

std::vector<unsigned long> StretchedFixture(int x, int y, int width, int height) {
    // The pixel's centre (x + 1/2) in picture pixels is (2x + 1) * FIXTURE_WIDTH / (2 * width).
    auto nearest = [](int at, int pictureSize, int size) {
        const int centre = (2 * at + 1) * pictureSize, step = 2 * size;
        std::vector<int> found = {std::min(centre / step, pictureSize - 1)};
        if (centre % step == 0 && centre / step > 0) found.push_back(centre / step - 1);
        return found;
    };
    std::vector<unsigned long> colours;
    for (int px : nearest(x, FIXTURE_WIDTH, width))
        for (int py : nearest(y, FIXTURE_HEIGHT, height)) colours.push_back(FixturePixel(px, py));
    return colours;
}

long StretchErrors(const Rect& client) {
    std::vector<unsigned long> shown = Pixels(client);
    if (shown.empty()) return 1;
    long wrong = 0;
    for (int y = 0; y < client.height; ++y)
        for (int x = 0; x < client.width; ++x) {
            const std::vector<unsigned long> due = StretchedFixture(x, y, client.width, client.height);
            if (std::find(due.begin(), due.end(), shown[static_cast<size_t>(y) * client.width + x]) == due.end())
                ++wrong;
        }
    return wrong;
}

Display* Dpy() { return display; }
Window Root() { return DefaultRootWindow(display); }
std::string DisplayName() { return displayName; }

bool WaitUntil(const std::function<bool()>& condition, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int inRow = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (display) XSync(display, False);
        if (screen && screen != display) XSync(screen, False);
        inRow = condition() ? inRow + 1 : 0;
        if (inRow >= 3) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
}

App::~App() {
    if (pid > 0 && status < 0) {
        SaveEvidence("left-running");
        EndProcess(pid);
    }
}

bool App::Ended(double seconds) {
    return WaitUntil(
        [&] {
            if (status >= 0) return true;
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) != pid) return false;
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        },
        seconds);
}

void Prepare(App& app, const std::string& ini) {
    static int runs = 0;
    app.folder = work / (TestName() + "-" + std::to_string(++runs));
    fs::remove_all(app.folder);
    fs::create_directories(app.folder / "home" / "run");
    fs::permissions(app.folder / "home" / "run", fs::perms::owner_all);
    // Another build of the program can be tried with the same suites.
    const char* program = std::getenv("LUNOXA_PROGRAM_UNDER_TEST");
    fs::copy_file(program && *program ? program : LUNOXA_PROGRAM, app.folder / "lunoxa");
    if (!ini.empty()) WriteFile(app.Ini(), ini);
}

bool Start(App& app, const std::map<std::string, std::string>& env, bool waitForWindow) {
    std::map<std::string, std::string> all = {{"DISPLAY", displayName},
                                              {"HOME", (app.folder / "home").string()},
                                              {"XDG_RUNTIME_DIR", (app.folder / "home" / "run").string()},
                                              {"XDG_CONFIG_HOME", (app.folder / "home" / "config").string()},
                                              {"NO_AT_BRIDGE", "1"}};
    for (const auto& [name, value] : sessionEnv) all[name] = value;
    for (const auto& [name, value] : env) all[name] = value;
    app.pid = Spawn({(app.folder / "lunoxa").string()}, all, app.folder / "output.log");
    if (app.pid == 0) return false;
    if (!waitForWindow) return true;
    bool found = WaitUntil([&] {
        std::vector<Window> clients = ClientsOf(app.pid);
        if (clients.empty()) return false;
        app.client = clients[0];
        return Property(app.client, "_NET_WM_NAME").find("Ver") != std::string::npos;
    });
    if (!found) SaveEvidence("no-window");
    return found;
}

std::vector<Window> ClientsOf(pid_t pid) {
    std::vector<Window> found;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, Root(), A("_NET_CLIENT_LIST"), 0, 1024, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        const long* windows = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            unsigned long owner = 0;
            if (Cardinal(static_cast<Window>(windows[i]), "_NET_WM_PID", owner) && static_cast<pid_t>(owner) == pid)
                found.push_back(static_cast<Window>(windows[i]));
        }
    }
    if (data) XFree(data);
    return found;
}

std::vector<Window> PopupsNow() {
    std::vector<Window> found;
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, Root(), &rootReturn, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a = {};
        if (!XGetWindowAttributes(display, children[i], &a)) continue;
        if (a.override_redirect && a.map_state == IsViewable && a.width > 20 && a.height > 20 && a.x > -50)
            found.push_back(children[i]);
    }
    if (children) XFree(children);
    return found;
}

std::string Property(Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, A(name), 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return text;
}

bool Cardinal(Window window, const char* name, unsigned long& value) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display, window, A(name), 0, 1, False, AnyPropertyType, &type, &format, &count,
                                    &after, &data) == Success &&
                 data && format == 32 && count == 1;
    // Xlib hands 32-bit items over sign-extended in longs.
    if (found) value = static_cast<unsigned long>(*reinterpret_cast<long*>(data)) & 0xFFFFFFFFUL;
    if (data) XFree(data);
    return found;
}

std::vector<unsigned long> Cardinals(Window window, const char* name, long count) {
    std::vector<unsigned long> values;
    Atom type = None;
    int format = 0;
    unsigned long got = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, A(name), 0, count, False, XA_CARDINAL, &type, &format, &got, &after,
                           &data) == Success &&
        data && format == 32)
        for (unsigned long i = 0; i < got; ++i)
            values.push_back(static_cast<unsigned long>(reinterpret_cast<long*>(data)[i]) & 0xFFFFFFFFUL);
    if (data) XFree(data);
    return values;
}

std::vector<std::string> AtomList(Window window, const char* name) {
    std::vector<std::string> names;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, A(name), 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        const long* atoms = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* atomName = XGetAtomName(display, static_cast<Atom>(atoms[i]));
            if (atomName) names.push_back(atomName);
            if (atomName) XFree(atomName);
        }
    }
    if (data) XFree(data);
    return names;
}

namespace {
// The child of the root that holds the window: its frame, or itself without a window manager.
Window TopOf(Window window) {
    for (;;) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return window;
        if (children) XFree(children);
        if (parent == rootReturn || parent == 0) return window;
        window = parent;
    }
}

Rect RootRect(Window window) {
    XWindowAttributes a = {};
    XGetWindowAttributes(display, window, &a);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, Root(), 0, 0, &x, &y, &child);
    return {x - a.border_width, y - a.border_width, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}
}  // namespace

// The frame the window manager announces, which leaves out invisible borders (mutter's); the
// frame window's own geometry where it announces none.
Rect Frame(Window client) {
    std::vector<unsigned long> extents = Cardinals(client, "_NET_FRAME_EXTENTS", 4);
    if (extents.size() != 4) return RootRect(TopOf(client));
    Rect c = ClientRect(client);
    const int left = static_cast<int>(extents[0]), right = static_cast<int>(extents[1]),
              top = static_cast<int>(extents[2]), bottom = static_cast<int>(extents[3]);
    return {c.x - left, c.y - top, c.width + left + right, c.height + top + bottom};
}

Rect ClientRect(Window client) {
    XWindowAttributes a = {};
    XGetWindowAttributes(display, client, &a);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, client, Root(), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

std::vector<Rect> BoundingShape(Window client) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, client, ShapeBounding, &count, &ordering);
    std::vector<Rect> found;
    for (int i = 0; i < count; ++i) found.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects) XFree(rects);
    return found;
}

Rect BoundingExtents(Window client) {
    Bool bounding = False, clip = False;
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned w = 0, h = 0, cw = 0, ch = 0;
    XShapeQueryExtents(display, client, &bounding, &x, &y, &w, &h, &clip, &cx, &cy, &cw, &ch);
    return {x, y, static_cast<int>(w), static_cast<int>(h)};
}

std::vector<unsigned long> Pixels(const Rect& r) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(screen, DefaultRootWindow(screen), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

unsigned long PixelAt(int x, int y) {
    std::vector<unsigned long> one = Pixels({x, y, 1, 1});
    return one.empty() ? 0x1000000 : one[0];
}

void MoveTo(int x, int y) {
    XTestFakeMotionEvent(screen, -1, x, y, CurrentTime);
    XSync(screen, False);
}

void Press(unsigned button) {
    XTestFakeButtonEvent(screen, button, True, CurrentTime);
    XSync(screen, False);
}

void Release(unsigned button) {
    XTestFakeButtonEvent(screen, button, False, CurrentTime);
    XSync(screen, False);
}

void Click(int x, int y, unsigned button) {
    MoveTo(x, y);
    Press(button);
    Release(button);
}

void Key(const char* keysym, const char* modifier) {
    KeyCode mod = modifier ? XKeysymToKeycode(screen, XStringToKeysym(modifier)) : 0;
    KeyCode key = XKeysymToKeycode(screen, XStringToKeysym(keysym));
    if (mod) XTestFakeKeyEvent(screen, mod, True, CurrentTime);
    XTestFakeKeyEvent(screen, key, True, CurrentTime);
    XTestFakeKeyEvent(screen, key, False, CurrentTime);
    if (mod) XTestFakeKeyEvent(screen, mod, False, CurrentTime);
    XSync(screen, False);
}

void SendCloseRequest(Window client) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = client;
    e.xclient.message_type = A("_NET_CLOSE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // a pager or the user, as a close button is
    XSendEvent(display, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display, False);
}

bool Focused(Window client) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (int depth = 0; focus && focus != PointerRoot && depth < 4; ++depth) {
        if (focus == client) return true;
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, focus, &rootReturn, &parent, &children, &count)) return false;
        if (children) XFree(children);
        focus = parent;
    }
    return false;
}

Backdrop::Backdrop(int x, int y, int width, int height, unsigned long rgb, bool desktop) {
    XSetWindowAttributes a = {};
    a.background_pixel = rgb;
    a.event_mask = ButtonPressMask;
    window = XCreateWindow(display, Root(), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                           CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    XStoreName(display, window, "backdrop");
    // Placed where asked, with no frame: the window manager would otherwise move it.
    XSizeHints hints = {};
    hints.flags = USPosition | USSize;
    hints.x = x, hints.y = y, hints.width = width, hints.height = height;
    XSetWMNormalHints(display, window, &hints);
    Atom hintsAtom = A("_MOTIF_WM_HINTS");
    long motif[5] = {2, 0, 0, 0, 0};  // decorations: none
    XChangeProperty(display, window, hintsAtom, hintsAtom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif),
                    5);
    if (desktop) {
        Atom type = A("_NET_WM_WINDOW_TYPE_DESKTOP");
        XChangeProperty(display, window, A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
    }
    XMapWindow(display, window);
    XSync(display, False);
    WaitUntil([&] {
        Rect r = RootRect(window);
        // Near the middle of its left edge, which the tests leave uncovered, and so do a task bar
        // and the pointer a nested desktop draws into the picture at the top left.
        return r.width == width && PixelAt(r.x + 5, r.y + height / 2) == rgb;
    });
}

Backdrop::~Backdrop() {
    XDestroyWindow(display, window);
    XSync(display, False);
}

int Backdrop::Presses() {
    XEvent e;
    while (XCheckWindowEvent(display, window, ButtonPressMask, &e)) ++presses;
    return presses;
}

void Backdrop::Raise() {
    XRaiseWindow(display, TopOf(window));
    XSync(display, False);
}

// The settings are one property of the manager's window, which owns the screen's XSETTINGS
// selection; clients read the property again when it changes.
XSettings::XSettings(const std::map<std::string, int>& values) {
    window = XCreateSimpleWindow(display, Root(), -10, -10, 1, 1, 0, 0, 0);
    Set(values);
    const Atom selection = A("_XSETTINGS_S0");
    XSetSelectionOwner(display, selection, window, CurrentTime);
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = Root();
    e.xclient.message_type = A("MANAGER");
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = static_cast<long>(selection);
    e.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, Root(), False, StructureNotifyMask, &e);
    XSync(display, False);
}

XSettings::~XSettings() {
    XDestroyWindow(display, window);
    XSync(display, False);
}

// The XSETTINGS form: byte order, serial and count, then per setting its type (0: integer), name
// padded to four bytes, the serial of its last change and the value, all in this machine's order.
void XSettings::Set(const std::map<std::string, int>& values) {
    ++serial;
    std::string data;
    auto card32 = [&](std::uint32_t v) { data.append(reinterpret_cast<const char*>(&v), 4); };
    const std::uint16_t one = 1;
    data += *reinterpret_cast<const char*>(&one) ? LSBFirst : MSBFirst;
    data.append(3, '\0');
    card32(serial);
    card32(static_cast<std::uint32_t>(values.size()));
    for (const auto& [name, value] : values) {
        const std::uint16_t length = static_cast<std::uint16_t>(name.size());
        data += '\0';
        data += '\0';
        data.append(reinterpret_cast<const char*>(&length), 2);
        data += name;
        data.append((4 - name.size() % 4) % 4, '\0');
        card32(serial);
        card32(static_cast<std::uint32_t>(value));
    }
    const Atom property = A("_XSETTINGS_SETTINGS");
    XChangeProperty(display, window, property, property, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    XSync(display, False);
}

WriteCounter::WriteCounter(const fs::path& file) : name(file.filename().string()) {
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd, file.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
}

WriteCounter::~WriteCounter() {
    if (fd >= 0) close(fd);
}

int WriteCounter::Count() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (char* p = buffer; p < buffer + got;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            if (event->len && name == event->name) ++count;
            p += sizeof(inotify_event) + event->len;
        }
    }
    return count;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string IniValue(const std::string& text, const std::string& section, const std::string& key) {
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            current = line.substr(1, line.find(']') - 1);
        } else if (current == section && line.compare(0, key.size() + 1, key + "=") == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "\x01";
}

int KeyCount(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0) ++count;
    return count;
}

void SaveEvidence(const std::string& what) {
    if (!screen) return;
    fs::path folder = work / "evidence";
    fs::create_directories(folder);
    int width = DisplayWidth(screen, DefaultScreen(screen)), height = DisplayHeight(screen, DefaultScreen(screen));
    std::vector<unsigned long> pixels = Pixels({0, 0, width, height});
    WritePpm(folder / (TestName() + "-" + what + ".ppm"), width, height,
             [&](int x, int y) { return pixels.empty() ? 0 : pixels[static_cast<size_t>(y) * width + x]; });
}

void WritePpm(const fs::path& file, int width, int height, const std::function<unsigned long(int, int)>& rgb) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long c = rgb(x, y);
            out.put(static_cast<char>((c >> 16) & 0xFF))
                .put(static_cast<char>((c >> 8) & 0xFF))
                .put(static_cast<char>(c & 0xFF));
        }
}

}  // namespace lx
