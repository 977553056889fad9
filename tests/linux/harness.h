// The Linux end-to-end harness: a private X display with openbox (and xcompmgr when asked), the
// real lunoxa started from a folder of its own, and what a user sees read back through Xlib.
#ifndef LUNOXA_LINUX_HARNESS_H
#define LUNOXA_LINUX_HARNESS_H

// GoogleTest comes before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lx {

// The display every test of this run uses, opened by the environment.
Display* Dpy();
Window Root();
std::string DisplayName();

// Polls until the condition holds three times in a row, or the timeout in seconds passes.
bool WaitUntil(const std::function<bool()>& condition, double seconds = 20);

// A rectangle in root coordinates.
struct Rect {
    int x, y, width, height;
};

// The window scale the run is for (GDK_SCALE, handed on to every program started): device pixels
// per logical pixel, 1 unless set.
int Scale();
// Device pixels as stored twips at 96 dots per inch and that scale: 15 / Scale() twips a pixel.
std::string Twips(int pixels);

// A picture that shows where logical and device pixels are mixed up: 8 x 4 pixels, the left half
// dark red, the right half white but for one green pixel at (5, 1).
const int FIXTURE_WIDTH = 8, FIXTURE_HEIGHT = 4;
unsigned long FixturePixel(int x, int y);
// What the fixture stretched to width x height may show at (x, y): the picture pixel under the
// pixel's centre, or either of two when the centre lies on the line between them.
std::vector<unsigned long> StretchedFixture(int x, int y, int width, int height);

// The pixels of a client rectangle of the screen that do not show the stretched fixture.
long StretchErrors(const Rect& client);

struct App {
    std::filesystem::path folder;  // holds lunoxa, Lunoxa.ini, and the private HOME and XDG folders
    pid_t pid = 0;
    Window client = 0;  // the program's top-level window, once found
    int status = -1;    // the exit status, once it ended
    ~App();
    std::filesystem::path Ini() const { return folder / "Lunoxa.ini"; }
    bool Ended(double seconds = 20);
};

// An environment value that leaves the variable out of the program's environment.
constexpr char UNSET[] = "\x01unset";

// A fresh folder with a copy of the program and, unless ini is empty, its settings file.
void Prepare(App& app, const std::string& ini);
// Starts the program in its folder, with extra environment variables; waits for its window unless told not to.
bool Start(App& app, const std::map<std::string, std::string>& env = {}, bool waitForWindow = true);

// Starts any program on the display with the given environment, and ends it by its process id.
pid_t StartProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
void EndProgram(pid_t pid);
// The folder of this run's files.
std::filesystem::path WorkFolder();

// The desktop the run's display has (LUNOXA_DESKTOP, openbox when unset): "openbox", "xfwm4",
// "mutter", "kwin", "marco", "icewm", "icewm_shadows" (with xcompmgr's shadows), "icewm_picom",
// "fluxbox", "gnome_wayland" or "kde_wayland"; with LUNOXA_COMPOSITOR a light window manager gets
// xcompmgr.
std::string DesktopName();
// A private X server with that desktop on it, ready, with the processes to end in reverse order.
struct Session {
    std::string name;  // the display's name, ":N"
    Display* display = nullptr;
    Display* screen = nullptr;  // a nested desktop's: the display it shows on, which takes the input
    std::map<std::string, std::string> env;  // what a program needs besides DISPLAY to join it
    std::vector<pid_t> pids;
    pid_t server = 0;  // whose end ends the display: the Xvfb, or the nested desktop's compositor
};
bool StartSession(Session& session, const std::filesystem::path& folder);
// Every call of this harness goes to that session's display from here on; null goes back to the run's.
void UseSession(const Session* session);
void EndSession(Session& session);

// Top-level client windows of a process (as the window manager lists them).
std::vector<Window> ClientsOf(pid_t pid);
// Override-redirect windows mapped on the root that belong to no window manager frame: menus.
std::vector<Window> PopupsNow();
std::string Property(Window window, const char* name);  // UTF-8 text
bool Cardinal(Window window, const char* name, unsigned long& value);
std::vector<unsigned long> Cardinals(Window window, const char* name, long count);
std::vector<std::string> AtomList(Window window, const char* name);
Rect Frame(Window client);       // the window manager's frame, or the window itself
Rect ClientRect(Window client);  // the client area in root coordinates
std::vector<Rect> BoundingShape(Window client);
Rect BoundingExtents(Window client);  // the bounding shape's extents, without reading every rectangle
unsigned long PixelAt(int x, int y);  // 0xRRGGBB of the screen
// The screen's pixels of a rectangle, 0xRRGGBB row by row.
std::vector<unsigned long> Pixels(const Rect& r);

// Real input through XTest.
void MoveTo(int x, int y);
void Click(int x, int y, unsigned button);
void Press(unsigned button);
void Release(unsigned button);
void Key(const char* keysym, const char* modifier = nullptr);
void SendCloseRequest(Window client);
// The keyboard focus is on the window or on a window inside it (GDK focuses a child of its own).
bool Focused(Window client);  // what a close button or a pager sends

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

// Counts the completed writes of a file: a close after writing or a rename onto its name.
struct WriteCounter {
    int fd = -1;
    std::string name;
    explicit WriteCounter(const std::filesystem::path& file);
    ~WriteCounter();
    int Count();
    int count = 0;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& text);
// The value of a key in a settings file as a simple reading sees it; "\x01" when the key is absent.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key);
int KeyCount(const std::string& text, const std::string& key);

// Saves a screenshot into the build folder's evidence folder, named after the running test.
void SaveEvidence(const std::string& what);

// Test pictures written as binary PPM, which every GdkPixbuf reads.
void WritePpm(const std::filesystem::path& file, int width, int height,
              const std::function<unsigned long(int, int)>& rgb);

}  // namespace lx

#endif
