// What the end-to-end tests share: starting Lunoxa.exe from a fresh folder, finding its window,
// waiting for a state to hold, real mouse and keyboard input, and reading the screen.
#ifndef LUNOXA_E2E_HARNESS_H
#define LUNOXA_E2E_HARNESS_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "../common/waits.h"
#include "backdrop.h"
#include "files.h"

namespace e2e {

// A running copy of the program. One still running when its test ends early, as after a failed
// assertion, is closed then (see Finish), so that it never outlives the test driver and holds
// the test run's output open.
struct App {
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
    std::wstring folder;

    App() = default;
    App(App&& other) noexcept;
    App& operator=(App&& other) noexcept;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();
};

// Settings that make the window fully opaque but layered, so that the screen shows exactly what
// it paints, white included.
constexpr const char* OPAQUE_INI = "[Window]\r\nHalf=True\r\nRate=100\r\n";

// The executable under test and the folder where each case gets its own subfolder.
const std::wstring& ExePath();
const std::wstring& WorkFolder();

// A fresh folder for the current test, holding a copy of the executable (and Lunoxa.ini when
// ini is not empty, written as bytes).
std::wstring PrepareFolder(const std::string& ini = std::string());

// Starts the copy in folder and waits until its window is visible; window stays null on failure.
App Start(const std::wstring& folder);
// Starts the copy named exe in folder, with current as its current folder (folder when empty),
// without waiting for a window.
App Launch(const std::wstring& folder, const std::wstring& exe = L"Lunoxa.exe",
           const std::wstring& current = std::wstring());
// Starts the copy in folder as a shortcut or `start` does with a show command (SW_SHOWMINNOACTIVE
// for "Run: Minimized", SW_SHOWMAXIMIZED for "Maximized"), without waiting for a window.
App LaunchShown(const std::wstring& folder, WORD showCommand);
// Waits until the run's window is visible; false when none appears.
bool WaitForWindow(App& run);

// Polls until condition holds waits::IN_A_ROW times in a row, or the timeout passes.
bool WaitUntil(const std::function<bool()>& condition, waits::Ms timeout = waits::SHOWS);

// Waits until the run's process has ended by itself.
bool Exited(const App& run, waits::Ms timeout = waits::EXITS);
// Ends the run: a normal close first, then by force (by its process id) if it hangs.
void Finish(App& run);

// Top-level visible windows of a process, optionally of one class.
std::vector<HWND> WindowsOf(DWORD processId, const wchar_t* className = nullptr);
std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);

// Real input, through the system's input queue.
void MoveMouse(int x, int y);
void PressMouse(DWORD down, DWORD up);
void PressKey(WORD key);
void PressKeys(const std::vector<WORD>& keys);  // held down together, released in reverse
void ClickAt(int x, int y, DWORD down, DWORD up);
POINT ClientCentre(HWND window);

// The screen's pixels of a rectangle, as 0x00RRGGBB values row by row.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<unsigned> pixels;
    unsigned At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Capture CaptureScreen(const RECT& area);
// Saves a capture as a BMP beside the case's files, as evidence for a failed check.
void SaveEvidence(const Capture& capture, const std::wstring& name);

// Starts the copy in folder with extra environment variables ("NAME=value"), such as another LANG.
App StartWith(const std::wstring& folder, const std::vector<std::wstring>& environment);

// Opens the window's context menu with a real right press and chooses the item that the given
// number of Down presses selects (1: white key, 2: half, 3: always on top, 4: close).
bool ChooseMenuItem(const App& app, int downs);

// A file or folder made unchangeable even for root (chattr +i through Wine's Unix side) for as
// long as this lives; set is false when the file system or the user does not allow it.
struct Unchangeable {
    explicit Unchangeable(const std::wstring& path);
    ~Unchangeable();
    Unchangeable(const Unchangeable&) = delete;
    Unchangeable& operator=(const Unchangeable&) = delete;
    std::wstring path;
    bool set;
};

// A 4 x 4 red 24-bit BMP file's bytes.
std::string RedBitmap();
// The Unix path of a path on Wine's Z: drive.
std::wstring UnixPath(const std::wstring& path);
// Starts a Unix program (program is its Windows path, such as Z:\\bin\\ln) with a whole command line.
// Wine neither waits for its end nor reports its exit code: wait for its effect instead.
void RunUnix(const std::wstring& program, const std::wstring& commandLine);

// The screen's twips per pixel, as the program computes it.
double TwipsPerPixel();
// A length of pixels as the program writes it to the settings file: twips at the screen's twips per
// pixel as a single-precision number, whole up to 144 dpi, with a half at 192 (7.5 twips a pixel).
std::string Twips(long pixels);

// The outer frame of a window, and its client area, in screen coordinates.
RECT FrameOf(HWND window);
RECT ClientOnScreen(HWND window);

// Sizes the window so that its client area is width x height, its frame's corner at (x, y) unless
// x is negative, once its program waits for input. MoveClient returns at once; PlaceClient waits
// for the new size and is false when the window does not take it.
void MoveClient(HWND window, int x, int y, int width, int height);
bool PlaceClient(HWND window, int x, int y, int width, int height);

// A layered window's attributes, as another process reads them.
struct Layered {
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
};
Layered LayeredOf(HWND window);

}  // namespace e2e

#endif
