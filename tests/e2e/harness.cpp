// The end-to-end tests' shared helpers: processes, windows, input and screen captures.
#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace e2e {

namespace {

// Drives the program from outside as a user would, and reads back what the screen and the system
// show. A case usually runs PrepareFolder, then Start, which launches the copy and polls for its
// window; input then goes through SendInput and results are awaited with WaitUntil. App owns the
// process handles, and Finish is where they are closed, whether called by a test, a move
// assignment or the destructor. The case's folder is derived from the running test's name, so
// PrepareFolder and SaveEvidence meet in the same place without passing it along.
std::wstring Environment(const wchar_t* name) {
    wchar_t value[32768];
    DWORD length = GetEnvironmentVariableW(name, value, 32768);
    return length > 0 && length < 32768 ? std::wstring(value, length) : std::wstring();
}

// Parameterised tests have slashes in their names, which would make subfolders:
// Sizes/Window.Opens/0 becomes Sizes_Window.Opens_0. Outside a test the name is "case".
std::wstring CaseName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "case";
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    return std::wstring(name.begin(), name.end());
}

// Works depth first, because RemoveDirectoryW takes only an empty folder. A folder that does not
// exist falls through without harm.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Following these two entries would recurse into the same folder or climb out of it.
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        // The search holds the folder open and must end before the folder is removed.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// Carries the filter into Collect and the matches back out through the LPARAM of EnumWindows. A
// null className accepts every class.
struct EnumState {
    DWORD processId;
    const wchar_t* className;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM param) {
    EnumState* state = reinterpret_cast<EnumState*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == state->processId && IsWindowVisible(window) &&
        (!state->className || ClassOf(window) == state->className))
        state->found.push_back(window);
    // FALSE would stop the enumeration at this window, so TRUE is returned for matches and others
    // alike.
    return TRUE;
}

// The position counts only with MOUSEEVENTF_ABSOLUTE; a button event without it lands wherever the
// pointer is.
void SendMouse(DWORD flags, int x = 0, int y = 0) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        // Absolute input spans 0 to 65535 across the primary screen, whatever its size. On a
        // screen 1024 wide, x = 1023 gives 65535 and x = 512 gives 32800 after rounding.
        input.mi.dx = static_cast<LONG>((x * 65535.0) / (GetSystemMetrics(SM_CXSCREEN) - 1) + 0.5);
        input.mi.dy = static_cast<LONG>((y * 65535.0) / (GetSystemMetrics(SM_CYSCREEN) - 1) + 0.5);
    }
    SendInput(1, &input, sizeof input);
}

void SendKey(WORD key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

}  // namespace

const std::wstring& ExePath() {
    // Read once, at the first call; later changes to the environment are not seen.
    static const std::wstring path = Environment(L"LUNOXA_EXE");
    return path;
}

const std::wstring& WorkFolder() {
    static const std::wstring path = Environment(L"LUNOXA_WORK");
    return path;
}

std::wstring PrepareFolder(const std::string& ini) {
    std::wstring folder = WorkFolder() + L"\\" + CaseName();
    // Clears what an earlier run of the same test left, such as saved settings, before the new
    // copy goes in.
    RemoveTree(folder);
    CreateDirectoryW(WorkFolder().c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    CopyFileW(ExePath().c_str(), (folder + L"\\Lunoxa.exe").c_str(), FALSE);
    if (!ini.empty()) WriteBytes(folder + L"\\Lunoxa.ini", ini);
    return folder;
}

namespace {

// A failed start is recorded as a test failure but still returns an App, with a null hProcess,
// which WaitForWindow, Exited and Finish all accept.
App LaunchWith(const std::wstring& folder, const std::wstring& exe, const std::wstring& current,
               STARTUPINFOW& startup) {
    App run;
    run.folder = folder;
    // The quotes keep a path with spaces in one piece. CreateProcessW may write into its command
    // line, so it needs this modifiable string.
    std::wstring command = L"\"" + folder + L"\\" + exe + L"\"";
    startup.cb = sizeof startup;
    // Wine at times refuses a start with an internal error while its server still ends a process
    // that was just killed: such a start is tried again a few times.
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                           (current.empty() ? folder : current).c_str(), &startup, &run.process))
            break;
        const DWORD error = GetLastError();
        // Attempts count from 0 to 4: at most five starts with four pauses of 100 ms between them.
        // Any other error gives up at once.
        if (error != ERROR_INTERNAL_ERROR || attempt == 4) {
            ADD_FAILURE() << "cannot start " << Utf8(command) << ": error " << error;
            break;
        }
        Sleep(100);
    }
    return run;
}

}  // namespace

App Launch(const std::wstring& folder, const std::wstring& exe, const std::wstring& current) {
    STARTUPINFOW startup = {};
    return LaunchWith(folder, exe, current, startup);
}

App LaunchShown(const std::wstring& folder, WORD showCommand) {
    STARTUPINFOW startup = {};
    // Without this flag wShowWindow is ignored.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCommand;
    return LaunchWith(folder, L"Lunoxa.exe", std::wstring(), startup);
}

bool WaitForWindow(App& run) {
    if (!run.process.hProcess) return false;
    // The window is looked up afresh in each poll, so one that vanishes during the start resets
    // the count and its handle is not kept.
    return WaitUntil([&] {
        std::vector<HWND> windows = WindowsOf(run.process.dwProcessId, L"Lunoxa");
        run.window = windows.empty() ? nullptr : windows.front();
        return run.window != nullptr;
    });
}

App Start(const std::wstring& folder) {
    App run = Launch(folder);
    // A failed launch has already been reported by LaunchWith, so only a started process without a
    // window adds a failure here.
    if (run.process.hProcess && !WaitForWindow(run)) ADD_FAILURE() << "no window appeared";
    return run;
}

// Calls condition many times, so it must bear repetition. With a timeout of zero it is not called
// at all and the result is false.
bool WaitUntil(const std::function<bool()>& condition, waits::Ms timeout) {
    const DWORD start = GetTickCount(), length = static_cast<DWORD>(timeout.count());
    int inRow = 0;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (GetTickCount() - start < length) {
        // One miss starts the count again: yes, yes, no, yes, yes, yes succeeds at the sixth poll.
        inRow = condition() ? inRow + 1 : 0;
        if (inRow >= waits::IN_A_ROW) return true;
        Sleep(50);
    }
    return false;
}

// A zero timeout merely asks whether the process has ended. A run that did not start counts as not
// exited.
bool Exited(const App& run, waits::Ms timeout) {
    return run.process.hProcess &&
           WaitForSingleObject(run.process.hProcess, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

App::App(App&& other) noexcept : process(other.process), window(other.window), folder(std::move(other.folder)) {
    // Empties the source, so that its destructor does not close the process and handles that now
    // belong here.
    other.process = PROCESS_INFORMATION();
    other.window = nullptr;
}

App& App::operator=(App&& other) noexcept {
    if (this == &other) return *this;
    // Ends the run held so far before taking the new one, or its handles would be lost. The self
    // check above keeps an object from ending its own run.
    Finish(*this);
    process = other.process;
    window = other.window;
    folder = std::move(other.folder);
    other.process = PROCESS_INFORMATION();
    other.window = nullptr;
    return *this;
}

App::~App() { Finish(*this); }

// Can be called repeatedly: the cleared process makes a second call return at once. The folder
// name stays, so a test can still read the files after the program ends.
void Finish(App& run) {
    if (!run.process.hProcess) return;
    if (!Exited(run, waits::Ms(0))) {
        for (HWND window : WindowsOf(run.process.dwProcessId)) PostMessageW(window, WM_CLOSE, 0, 0);
        if (!Exited(run, std::chrono::seconds(10))) TerminateProcess(run.process.hProcess, 1);
        // TerminateProcess only begins the end, so this waits for the process to be gone.
        WaitForSingleObject(run.process.hProcess, 5000);
    }
    CloseHandle(run.process.hProcess);
    CloseHandle(run.process.hThread);
    run.process = PROCESS_INFORMATION();
    run.window = nullptr;
}

// EnumWindows calls Collect before it returns, so the state can live on this stack. Windows come
// topmost first, which makes front() the upper one.
std::vector<HWND> WindowsOf(DWORD processId, const wchar_t* className) {
    EnumState state = {processId, className, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

std::wstring TextOf(HWND window) {
    wchar_t text[1024];
    int length = GetWindowTextW(window, text, 1024);
    return std::wstring(text, length > 0 ? length : 0);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256];
    int length = GetClassNameW(window, name, 256);
    return std::wstring(name, length > 0 ? length : 0);
}

void MoveMouse(int x, int y) { SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y); }

void PressMouse(DWORD down, DWORD up) {
    SendMouse(down);
    Sleep(30);
    SendMouse(up);
}

// The pause lets the move take effect before the button goes down, since PressMouse acts at the
// pointer's current place.
void ClickAt(int x, int y, DWORD down, DWORD up) {
    MoveMouse(x, y);
    Sleep(100);
    PressMouse(down, up);
}

void PressKey(WORD key) { PressKeys({key}); }

void PressKeys(const std::vector<WORD>& keys) {
    for (WORD key : keys) SendKey(key, false);
    Sleep(30);
    // Reverse order keeps a modifier down around its key: Alt and F4 go Alt down, F4 down, F4 up,
    // Alt up.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) SendKey(*key, true);
}

POINT ClientCentre(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    POINT centre = {client.right / 2, client.bottom / 2};
    ClientToScreen(window, &centre);
    return centre;
}

// Copies the area into a bitmap whose memory can be read directly. Pixels are 0x00RRGGBB while
// COLORREF is 0x00BBGGRR: red is 0xFF0000 here but RGB(255, 0, 0) is 0x0000FF.
Capture CaptureScreen(const RECT& area) {
    Capture capture;
    capture.width = area.right - area.left;
    capture.height = area.bottom - area.top;
    if (capture.width <= 0 || capture.height <= 0) return capture;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = capture.width;
    // A negative height stores the top row first, the order that Capture::At counts in.
    info.bmiHeader.biHeight = -capture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, capture.width, capture.height, screen, area.left, area.top, SRCCOPY);
    // GDI may still be batching the copy; the bits must not be read before it is carried out.
    GdiFlush();
    const unsigned* source = static_cast<const unsigned*>(bits);
    // Rows of 32-bit pixels need no padding, so the whole picture is one unbroken run.
    capture.pixels.assign(source, source + static_cast<size_t>(capture.width) * capture.height);
    // The top byte carries no colour and may hold anything, so it is cleared for plain
    // comparisons.
    for (unsigned& pixel : capture.pixels) pixel &= 0x00FFFFFF;
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return capture;
}

// Needs the case's folder to exist already, as PrepareFolder leaves it. The header repeats the
// capture's top-down layout, so the pixels are written as they are.
void SaveEvidence(const Capture& capture, const std::wstring& name) {
    std::wstring path = WorkFolder() + L"\\" + CaseName() + L"\\" + name + L".bmp";
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = capture.width;
    info.biHeight = -capture.height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    DWORD bytes = static_cast<DWORD>(capture.pixels.size() * 4);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + bytes;
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(out, &file, sizeof file, &written, nullptr);
    WriteFile(out, &info, sizeof info, &written, nullptr);
    WriteFile(out, capture.pixels.data(), bytes, &written, nullptr);
    CloseHandle(out);
}

// A child process inherits the driver's environment, so the entries are set here before the start
// and removed after it, to keep them from later starts.
App StartWith(const std::wstring& folder, const std::vector<std::wstring>& environment) {
    for (const std::wstring& entry : environment) {
        // Splits at the first equals sign, so a value may contain more: A=b=c sets A to b=c.
        size_t equals = entry.find(L'=');
        SetEnvironmentVariableW(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str());
    }
    App app = Start(folder);
    for (const std::wstring& entry : environment) SetEnvironmentVariableW(entry.substr(0, entry.find(L'=')).c_str(), nullptr);
    return app;
}

namespace {

// Whether a press at point lands on window. Wine's own order of the windows, which decides where
// a press goes, can have the program's window below the tests' backdrop while the screen still
// shows it on top (seen after a menu choice switched the mode); a window of the tests' own found
// there is sent back to the bottom.
bool UncoverAt(HWND window, POINT point) {
    // The point may hit a child window, so its top-level ancestor is what gets compared.
    HWND over = GetAncestor(WindowFromPoint(point), GA_ROOT);
    if (over == window) return true;
    DWORD owner = 0;
    GetWindowThreadProcessId(over, &owner);
    if (over && owner == GetCurrentProcessId())
        SetWindowPos(over, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // False even after lowering a window: the caller's next poll finds out whether that helped.
    return false;
}

}  // namespace

// Only the opening press is repeated. Once a menu shows, the keys are sent a single time, so a
// choice cannot be made twice. True means that the menu closed again, not that the item's effect
// has been seen.
bool ChooseMenuItem(const App& app, int downs) {
    // On a loaded machine a press can reach the display while the last menu is still letting go
    // of the mouse, and be lost; a person would press again, and so does this, saying so.
    auto popupOpen = [&] { return !WindowsOf(app.process.dwProcessId, L"#32768").empty(); };
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // Taken anew for each attempt, in case the window has moved.
        POINT at = ClientCentre(app.window);
        if (!WaitUntil([&] { return UncoverAt(app.window, at); }, waits::REACTS))
            std::printf("ChooseMenuItem: a window of class %ls lies over the program's at %ld,%ld\n",
                        ClassOf(WindowFromPoint(at)).c_str(), at.x, at.y);
        ClickAt(at.x, at.y, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
        if (!WaitUntil(popupOpen, waits::REACTS)) {
            std::printf("ChooseMenuItem: no menu after right press %d\n", attempt);
            continue;
        }
        for (int i = 0; i < downs; ++i) PressKey(VK_DOWN);
        PressKey(VK_RETURN);
        return WaitUntil([&] { return !popupOpen(); });
    }
    return false;
}

std::wstring UnixPath(const std::wstring& path) {
    // Z:\a\b is /a/b on the Unix side.
    bool onZ = path.size() > 2 && (path[0] == L'Z' || path[0] == L'z') && path[1] == L':';
    std::wstring unix = onZ ? path.substr(2) : path;
    for (wchar_t& c : unix)
        if (c == L'\\') c = L'/';
    return unix;
}

// A failed start is silent, so the caller learns of it only when the awaited effect does not come.
void RunUnix(const std::wstring& program, const std::wstring& commandLine) {
    std::wstring command = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return;
    // Closing these handles does not end the process; it runs on by itself.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

namespace {

// Whether a file can be opened for writing, or a folder can take a new file.
bool Writable(const std::wstring& path) {
    const bool folder = (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::wstring probePath = folder ? path + L"\\probe.tmp" : path;
    // A file is opened as it is and keeps its content; a folder gets a new probe file, deleted
    // again below.
    HANDLE probe = CreateFileW(probePath.c_str(), GENERIC_WRITE, 0, nullptr, folder ? CREATE_NEW : OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    CloseHandle(probe);
    if (folder) DeleteFileW(probePath.c_str());
    return true;
}

// The program is named by its Windows path for CreateProcessW, but its arguments must use Unix
// paths.
void Chattr(const std::wstring& path, bool on) {
    RunUnix(L"Z:\\usr\\bin\\chattr",
            std::wstring(L"/usr/bin/chattr ") + (on ? L"+i" : L"-i") + L" \"" + UnixPath(path) + L"\"");
}

bool SetImmutable(const std::wstring& path, bool on) {
    // Wine neither waits for a Unix program's end nor passes its exit code on faithfully: the
    // effect is waited for instead. Where it never comes, the request is taken back, so that a
    // late chattr leaves nothing unchangeable behind.
    Chattr(path, on);
    // Setting waits for Writable to turn false, clearing for it to turn true; both are the case
    // where it differs from on.
    if (WaitUntil([&] { return Writable(path) != on; })) return true;
    if (on) Chattr(path, false);
    return false;
}

}  // namespace

Unchangeable::Unchangeable(const std::wstring& p) : path(p), set(SetImmutable(p, true)) {}

Unchangeable::~Unchangeable() {
    // When setting failed, SetImmutable has already taken its request back.
    if (set) SetImmutable(path, false);
}

// A 4 x 4 red 24-bit BMP.
std::string RedBitmap() {
    // BMP rows are padded to a multiple of 4 bytes. Four pixels of 3 bytes make 12, so no padding
    // is needed; another side length could need it.
    const int side = 4, row = side * 3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = side;
    info.biHeight = side;
    info.biPlanes = 1;
    info.biBitCount = 24;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + row * side;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    // Pixels are stored blue, green, red. The explicit length keeps the zero bytes, which would
    // otherwise end the string at once.
    for (int i = 0; i < side * side; ++i) bytes += std::string("\x00\x00\xFF", 3);
    return bytes;
}

double TwipsPerPixel() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // An inch has 1440 twips: 96 dpi gives 15 per pixel, 192 dpi gives 7.5.
    return 1440.0 / dpi;
}

std::string Twips(long pixels) {
    char text[32];
    // Rounded to single precision, then to seven significant digits without trailing zeros: at 192
    // dpi, 3 pixels give 22.5 and 4 give 30.
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(static_cast<float>(pixels * TwipsPerPixel())));
    std::string twips = text;
    char separator[8] = ".";
    // The user's decimal separator replaces the point, so 22.5 becomes 22,5 where a comma is used.
    // Whole numbers have no point and stay unchanged.
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator);
    size_t point = twips.find('.');
    if (point != std::string::npos) twips.replace(point, 1, separator);
    return twips;
}

RECT FrameOf(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

RECT ClientOnScreen(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    // Treats the rectangle as two points, its corners, and maps both to the screen, which the null
    // target stands for.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

void MoveClient(HWND window, int x, int y, int width, int height) {
    // A move that meets the window's first showing can be lost on the X side (the X window keeps
    // its first size while Windows reports the new one), so the program must have finished
    // starting and wait for input first.
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, owner)) {
        WaitForInputIdle(process, 10000);
        CloseHandle(process);
    }
    RECT frame = FrameOf(window), client = {};
    GetClientRect(window, &client);
    // Adds the frame's thickness, the outer size less the client's. With a frame 300 wide around a
    // client of 284, a wanted 400 becomes 416.
    int frameWidth = width + (frame.right - frame.left) - client.right;
    int frameHeight = height + (frame.bottom - frame.top) - client.bottom;
    SetWindowPos(window, nullptr, x, y, frameWidth, frameHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | (x < 0 ? SWP_NOMOVE : 0));
}

// MoveClient's request may be refused or limited by the window, so the client size is polled for
// up to three seconds.
bool PlaceClient(HWND window, int x, int y, int width, int height) {
    MoveClient(window, x, y, width, height);
    return WaitUntil(
        [&] {
            RECT client = {};
            GetClientRect(window, &client);
            return client.right == width && client.bottom == height;
        },
        std::chrono::seconds(3));
}

Layered LayeredOf(HWND window) {
    Layered layered;
    // The call's result is not passed on; zero flags mean that neither a key nor an alpha was
    // reported.
    GetLayeredWindowAttributes(window, &layered.key, &layered.alpha, &layered.flags);
    return layered;
}

}  // namespace e2e
