// The Linux end-to-end harness: a private X display with the run's desktop on it (any row of
// desktops.def), the real lunoxa started from a folder of its own, what a user sees read back
// through Xlib, and real input through XTest. This header names it all; the parts live in
// session (displays and window managers), processes and app (the program's runs), windows and
// screen (what is read back), input, backdrop (windows of the tests' own) and files.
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

#include "../common/waits.h"
#include "backdrop.h"
#include "desktops.h"
#include "files.h"
#include "session.h"

namespace lx {

// The display every call of the harness goes to (the run's own unless UseSession chose another),
// and the one the user looks at and types on: the same, or the Xvfb a nested desktop shows on.
Display* Dpy();
Display* Screen();
Window Root();
std::string DisplayName();
Atom AtomNamed(const char* name);

// Polls until the condition holds waits::IN_A_ROW times in a row, or the timeout passes.
bool WaitUntil(const std::function<bool()>& condition, waits::Ms timeout = waits::SHOWS);
// Gives other programs time for what they cannot be asked about (a window manager reading one
// pointer step): the display's requests flushed, then a fixed wait. Say why at each call.
void Pause(waits::Ms length = waits::STEP);

// A rectangle in root coordinates.
struct Rect {
    int x, y, width, height;
};
// A rectangle as a failed check shows it: "x,y widthxheight".
std::string Describe(const Rect& r);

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

// A run of the program. One still running when its test ends is ended by its process id, with a
// screenshot kept as evidence.
struct App {
    std::filesystem::path folder;  // holds lunoxa, Lunoxa.ini, and the private HOME and XDG folders
    pid_t pid = 0;
    Window client = 0;  // the program's top-level window, once found
    int status = -1;    // the exit status, once it ended
    ~App();
    std::filesystem::path Ini() const { return folder / "Lunoxa.ini"; }
};

// Waits until the run's process has ended by itself, and notes its status.
bool Exited(App& app, waits::Ms timeout = waits::EXITS);
// Ends the run by its process id if it still runs: SIGTERM, as a session's end sends, then SIGKILL.
void Finish(App& app);

// An environment value that leaves the variable out of the program's environment.
constexpr char UNSET[] = "\x01unset";

// The current test's name, fit for a file name.
std::string TestName();
// A fresh folder with a copy of the program and, unless ini is empty, its settings file.
void Prepare(App& app, const std::string& ini);
// Starts the program in its folder, with extra environment variables; waits for its window unless told not to.
bool Start(App& app, const std::map<std::string, std::string>& env = {}, bool waitForWindow = true);

// Starts any program on the display with the given environment, and ends it by its process id.
pid_t StartProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
void EndProgram(pid_t pid);
// A process's peak resident memory in bytes, as the kernel recorded it (VmHWM); 0 once it is gone.
long long PeakBytes(pid_t pid);
// The folder of this run's files.
std::filesystem::path WorkFolder();

// Top-level client windows of a process (as the window manager lists them).
std::vector<Window> ClientsOf(pid_t pid);
// Override-redirect windows mapped on the root that belong to no window manager frame: menus.
std::vector<Window> PopupsNow();
std::string Property(Window window, const char* name);  // UTF-8 text
bool Cardinal(Window window, const char* name, unsigned long& value);
std::vector<unsigned long> Cardinals(Window window, const char* name, long count);
std::vector<std::string> AtomList(Window window, const char* name);
// The window manager keeps the window above others (_NET_WM_STATE_ABOVE in its state).
bool IsAbove(Window client);
// The child of the root that holds the window: its frame, or itself without a window manager.
Window TopOf(Window window);
// A window's outer rectangle, border included, in root coordinates.
Rect RootRect(Window window);
Rect Frame(Window client);       // the window manager's frame, or the window itself
Rect ClientRect(Window client);  // the client area in root coordinates
int VisualDepth(Window window);  // its visual's bits a pixel: 32 with an alpha channel; 0 when gone
std::vector<Rect> BoundingShape(Window client);
Rect BoundingExtents(Window client);  // the bounding shape's extents, without reading every rectangle
// The shape that makes a white-key window's holes: its bounding shape where it has one, else its
// input shape (holes as alpha pixels take no clicks through the input shape alone); and its extents,
// for an input shape read from every rectangle.
std::vector<Rect> KeyShape(Window client);
Rect KeyExtents(Window client);
unsigned long PixelAt(int x, int y);  // 0xRRGGBB of the screen
// The screen's pixels of a rectangle, 0xRRGGBB row by row.
std::vector<unsigned long> Pixels(const Rect& r);
// How far two colours lie apart: the largest difference of one of their channels.
int ColourDistance(unsigned long a, unsigned long b);

// Real input through XTest.
void MoveTo(int x, int y);
void Click(int x, int y, unsigned button);
void Press(unsigned button);
void Release(unsigned button);
void Key(const char* keysym, const char* modifier = nullptr);
// A drag with the first button from (x, y) by (dx, dy) in `steps` pointer moves, each given a
// Pause of `step` to reach the window manager. The first motion after the press is one pixel to
// the right, as a hand's is small: a manager that starts the drag from that motion (fluxbox), not
// from the press, moves the window by (dx - 1, dy).
void Drag(int x, int y, int dx, int dy, int steps = 10, waits::Ms step = waits::STEP);
// The same drag with the button still held at its end, as a hand that rests before letting go.
void DragAndHold(int x, int y, int dx, int dy, int steps = 10, waits::Ms step = waits::STEP);
void SendCloseRequest(Window client);  // what a close button or a pager sends
// The keyboard focus is on the window or on a window inside it (GDK focuses a child of its own).
bool Focused(Window client);

// Saves a screenshot into the build folder's evidence folder, named after the running test.
void SaveEvidence(const std::string& what);

}  // namespace lx

#endif
