// Windows implementation of the platform layer: the process entry, the window with its back buffer,
// events and twips geometry, the context menu, message boxes and error texts (the settings file and
// the ANSI code page in profile_win.cpp).
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/picture_win.h"
#include "platform/platform.h"
#include "platform/runtime_win.h"
#include "platform/text_win.h"

namespace {

const wchar_t CLASS_NAME[] = L"Lunoxa";
const int ICON_ID = 1;
const DWORD FORM_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
const COLORREF WHITE = 0x00FFFFFF;

std::string appTitle;

// Everything the one window owns; released when it is destroyed.
struct Form {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HMENU menu = nullptr;
    HDC bufferDc = nullptr;
    HBITMAP buffer = nullptr;
    HGDIOBJ bufferOld = nullptr;
    int bufferWidth = 0;  // the bitmap's size, at least the client's
    int bufferHeight = 0;
    int clientWidth = 0;  // the part of it that the client area shows
    int clientHeight = 0;
    bool clearPending = false;  // the client part is to be filled with the back colour before use
    COLORREF backColour = WHITE;
    bool backBuffer = true;
    bool events = false;
    bool unloaded = false;
    int showCommand = SW_SHOWDEFAULT;  // the one the process was started with
};
Form form;

// The manifest asks for Common Controls 6, whose themed buttons a message box shows. Windows XP uses
// them only in a program that has loaded and initialised them (later Windows load them by
// themselves); loaded before a message box rather than at start-up, where nothing needs them.
// Windows 2000 loads its own comctl32.dll here, which changes nothing.
void LoadCommonControls() {
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    FARPROC initialise = controls ? GetProcAddress(controls, "InitCommonControls") : nullptr;
    if (initialise) initialise();
}

// A device context of the whole screen, released on every path.
struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc() {
        if (dc) ReleaseDC(nullptr, dc);
    }
};

double ScreenTwipsPerPixel(int axis) {
    ScreenDc screen;
    int dpi = screen.dc ? GetDeviceCaps(screen.dc, axis) : 0;
    return 1440.0 / (dpi > 0 ? dpi : 96);
}

int ToPixels(double twips, double twipsPerPixel) { return static_cast<int>(std::nearbyint(twips / twipsPerPixel)); }

void FillBuffer() {
    form.clearPending = false;
    if (!form.bufferDc) return;
    RECT client = {0, 0, form.clientWidth, form.clientHeight};
    HBRUSH brush = CreateSolidBrush(form.backColour);
    FillRect(form.bufferDc, &client, brush);
    DeleteObject(brush);
}

// The back colour is filled in only when something shows through it: a picture that covers the
// whole client area hides it, and filling several megabytes on every resize costs as much as the
// stretch itself.
void ClearLater() {
    form.clearPending = true;
}

// True when a stretch of the picture's part (sx, sy, sw, sh) to (dx, dy, dw, dh) paints every
// pixel of the client area; the pictures are opaque, composited over white when they are loaded.
bool CoversClient(const platform::Picture* picture, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
    int width = 0, height = 0;
    platform::GetPictureSize(picture, width, height);
    return dw > 0 && dh > 0 && dx <= 0 && dy <= 0 && dx + dw >= form.clientWidth && dy + dh >= form.clientHeight &&
           sw > 0 && sh > 0 && sx >= 0 && sy >= 0 && sx + sw <= width && sy + sh <= height;
}

void FreeBuffer() {
    if (!form.bufferDc) return;
    SelectObject(form.bufferDc, form.bufferOld);
    DeleteObject(form.buffer);
    DeleteDC(form.bufferDc);
    form.bufferDc = nullptr;
    form.buffer = nullptr;
    form.bufferWidth = form.bufferHeight = form.clientWidth = form.clientHeight = 0;
}

// The back buffer holds the client area. It is kept while the client fits in it, so that a resize
// allocates nothing, and replaced when the client outgrows it or uses less than a quarter of it.
// A minimised window keeps the one it had.
void SizeBuffer(int width, int height) {
    if (width <= 0 || height <= 0) return;
    bool fits = form.bufferDc && width <= form.bufferWidth && height <= form.bufferHeight;
    bool wasteful = 4LL * width * height < 1LL * form.bufferWidth * form.bufferHeight;
    if (!fits || wasteful) {
        FreeBuffer();
        ScreenDc screen;
        HDC dc = CreateCompatibleDC(screen.dc);
        HBITMAP bitmap = dc ? CreateCompatibleBitmap(screen.dc, width, height) : nullptr;
        if (!bitmap) {
            if (dc) DeleteDC(dc);
            return;
        }
        form.bufferDc = dc;
        form.buffer = bitmap;
        form.bufferOld = SelectObject(dc, bitmap);
        form.bufferWidth = width;
        form.bufferHeight = height;
    }
    form.clientWidth = width;
    form.clientHeight = height;
    ClearLater();
}

void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(form.window, &ps);
    if (form.bufferDc) {
        if (form.clearPending) FillBuffer();
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, form.bufferDc, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    } else {
        HBRUSH brush = CreateSolidBrush(form.backColour);
        FillRect(dc, &ps.rcPaint, brush);
        DeleteObject(brush);
    }
    EndPaint(form.window, &ps);
}

void Destroyed() {
    FreeBuffer();
    FreePictures();
    if (form.menu) DestroyMenu(form.menu);
    form.menu = nullptr;
    form.window = nullptr;
    form.events = false;
    PostQuitMessage(0);
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: return 1;  // the paint covers everything; erasing first would flicker
        case WM_PAINT: Paint(); return 0;
        case WM_SIZE:
            SizeBuffer(LOWORD(lParam), HIWORD(lParam));
            if (form.events) Form1_Resize();
            return 0;
        case WM_LBUTTONDOWN:
            if (form.events) Form1_MouseDown(BUTTON_LEFT);
            return 0;
        case WM_RBUTTONDOWN:
            if (form.events) Form1_MouseDown(BUTTON_RIGHT);
            return 0;
        case WM_MBUTTONDOWN:
            if (form.events) Form1_MouseDown(BUTTON_MIDDLE);
            return 0;
        case WM_CONTEXTMENU: return 0;  // the menu opens on the right press alone, never from the keyboard
        case WM_CLOSE: platform::UnloadForm(); return 0;
        case WM_QUERYENDSESSION: return TRUE;
        case WM_ENDSESSION:
            // The process is ended soon after this returns: store the state now.
            if (wParam) platform::UnloadForm();
            return 0;
        case WM_DESTROY: Destroyed(); return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterFormClass() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = form.instance;
    // The sizes the screen setting asks for: the nearest image, scaled where none fits.
    wc.hIcon = static_cast<HICON>(LoadImageW(form.instance, MAKEINTRESOURCEW(ICON_ID), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    wc.hIconSm = static_cast<HICON>(LoadImageW(form.instance, MAKEINTRESOURCEW(ICON_ID), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = CLASS_NAME;
    return RegisterClassExW(&wc) != 0;
}

// 64-bit FNV-1a, to fold a path of any length into a short name.
unsigned long long Fold(const std::wstring& text) {
    unsigned long long hash = 1469598103934665603ULL;
    for (wchar_t c : text) {
        hash ^= static_cast<unsigned short>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::wstring ModulePath() {
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    return path;
}

// The name of the single-instance mutex for the executable at path. It is named by the file's
// identity, its volume's serial number and its index on that volume as the system reports them
// for the opened file, so that every path that leads to the file (another drive letter, a linked
// folder, a short name, another case) gives the same name, and a copy in another folder another.
// Where the file cannot be asked, its path, upper-cased, stands in.
void InstanceName(std::wstring path, wchar_t (&name)[64]) {
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (known) {
        wsprintfW(name, L"Local\\Lunoxa-%08lx-%08lx%08lx", info.dwVolumeSerialNumber, info.nFileIndexHigh,
                  info.nFileIndexLow);
        return;
    }
    if (!path.empty()) CharUpperBuffW(&path[0], static_cast<DWORD>(path.size()));
    unsigned long long hash = Fold(path);
    wsprintfW(name, L"Local\\Lunoxa-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
              static_cast<unsigned long>(hash & 0xffffffffUL));
}

}  // namespace

namespace platform {

void SetAppTitle(const std::string& title) {
    appTitle = title;
    SetFailureTitle(Wide(title));
}

// One copy per executable file and logon session: a named mutex named by the file (InstanceName).
// A refused copy closes its handle at once, so that while it shows its message it does not keep
// later starts refused.
bool PreviousInstance() {
    wchar_t name[64];
    InstanceName(ModulePath(), name);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return true;
    }
    return false;  // the handle stays open for the life of the process
}

char PathSeparator() { return '\\'; }

std::string ExeFolder() {
    std::wstring path = ModulePath();
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::string();
    path.resize(slash);
    if (path.size() == 2 && path[1] == L':') path += L'\\';
    return Utf8(path.data(), static_cast<int>(path.size()));
}

void ShowMessage(const std::string& text, const std::string& caption, unsigned buttons) {
    LoadCommonControls();
    MessageBoxW(form.window, Wide(text).c_str(), Wide(caption.empty() ? appTitle : caption).c_str(),
                buttons);
}

void LoadForm() {
    if (!RegisterFormClass()) return;
    // Created with an empty client area; the initialize event gives it its size.
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, FORM_STYLE, FALSE, 0);
    form.menu = CreatePopupMenu();
    form.window = CreateWindowExW(0, CLASS_NAME, L"", FORM_STYLE, CW_USEDEFAULT, 0, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, form.instance, nullptr);
    if (!form.window) return;
    // The class icons show in the caption bar; set them on the window too, so that every
    // shell and task switcher finds them through WM_GETICON.
    SendMessageW(form.window, WM_SETICON, ICON_BIG, GetClassLongPtrW(form.window, GCLP_HICON));
    SendMessageW(form.window, WM_SETICON, ICON_SMALL, GetClassLongPtrW(form.window, GCLP_HICONSM));
    form.events = true;
    Form1_Initialize();
    Form1_Load();
}

void ShowForm() {
    if (!form.window) return;
    // The first showing takes the show command the program was started with (a shortcut's
    // Minimized or Maximized, start /min); a hidden start would leave nothing to reach the program
    // by, so it shows the window normally.
    int command = form.showCommand == SW_HIDE ? SW_SHOWNORMAL : form.showCommand;
    ShowWindow(form.window, command);
    // The user who started the program means to use it: the window takes the foreground, caption
    // and keyboard, also when the always-on-top switch has already shown it without activation;
    // unless the start asked for no activation.
    if (command != SW_SHOWNOACTIVATE && command != SW_SHOWNA && !IsIconic(form.window))
        SetForegroundWindow(form.window);
    Form1_Resize();  // the first showing counts as a change of size
    UpdateWindow(form.window);
}

// Every way of closing comes here: the unload event runs once, then the window goes.
void UnloadForm() {
    if (!form.window) return;
    if (!form.unloaded) {
        form.unloaded = true;
        Form1_Unload();
    }
    if (form.window) DestroyWindow(form.window);
}

void SetClientSize(double widthTwips, double heightTwips) {
    RECT frame = {0, 0, ToPixels(widthTwips, TwipsPerPixelX()), ToPixels(heightTwips, TwipsPerPixelY())};
    AdjustWindowRectEx(&frame, FORM_STYLE, FALSE, 0);
    SetWindowPos(form.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetCaption(const std::string& text) { SetWindowTextW(form.window, Wide(text).c_str()); }

void SetBackColor(std::uint32_t colour) {
    form.backColour = colour;
    ClearLater();
    if (form.window) InvalidateRect(form.window, nullptr, FALSE);
}

// A minimised or maximised window reports its normal, restored frame, so that what the closing
// sequence stores opens the window where it stood (a minimised frame lies at -32000).
Geometry GetGeometry() {
    RECT r = {};
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if ((IsIconic(form.window) || IsZoomed(form.window)) && GetWindowPlacement(form.window, &placement)) {
        // The normal frame is kept in work-area coordinates.
        RECT work = {};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        r = placement.rcNormalPosition;
        OffsetRect(&r, work.left, work.top);
    } else {
        GetWindowRect(form.window, &r);
    }
    double tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
    return {r.left * tx, r.top * ty, (r.right - r.left) * tx, (r.bottom - r.top) * ty};
}

namespace {
void MoveFrame(int x, int y, int width, int height, UINT keep) {
    SetWindowPos(form.window, nullptr, x, y, width, height, keep | SWP_NOZORDER | SWP_NOACTIVATE);
}
RECT Frame() {
    RECT r = {};
    GetWindowRect(form.window, &r);
    return r;
}
}  // namespace

void SetLeft(double twips) { MoveFrame(ToPixels(twips, TwipsPerPixelX()), Frame().top, 0, 0, SWP_NOSIZE); }
void SetTop(double twips) { MoveFrame(Frame().left, ToPixels(twips, TwipsPerPixelY()), 0, 0, SWP_NOSIZE); }
void SetWidth(double twips) {
    RECT r = Frame();
    MoveFrame(0, 0, ToPixels(twips, TwipsPerPixelX()), r.bottom - r.top, SWP_NOMOVE);
}
void SetHeight(double twips) {
    RECT r = Frame();
    MoveFrame(0, 0, r.right - r.left, ToPixels(twips, TwipsPerPixelY()), SWP_NOMOVE);
}

double TwipsPerPixelX() { return ScreenTwipsPerPixel(LOGPIXELSX); }
double TwipsPerPixelY() { return ScreenTwipsPerPixel(LOGPIXELSY); }

void GetClientSize(int& width, int& height) {
    RECT r = {};
    GetClientRect(form.window, &r);
    width = r.right;
    height = r.bottom;
}

NativeHandle WindowHandle() { return reinterpret_cast<NativeHandle>(form.window); }

void SetBackBuffer(bool on) { form.backBuffer = on; }

void Clear() {
    ClearLater();
    if (form.window) InvalidateRect(form.window, nullptr, FALSE);
}

bool StretchPaint(const Picture* picture, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
    if (form.backBuffer) {
        if (!form.bufferDc) return false;
        bool skipClear = form.clearPending && CoversClient(picture, dx, dy, dw, dh, sx, sy, sw, sh);
        if (form.clearPending && !skipClear) FillBuffer();
        form.clearPending = false;
        bool painted = PaintPicture(form.bufferDc, picture, dx, dy, dw, dh, sx, sy, sw, sh);
        if (!painted && skipClear) FillBuffer();
        if (painted) InvalidateRect(form.window, nullptr, FALSE);
        return painted;
    }
    HDC dc = GetDC(form.window);
    bool painted = dc && PaintPicture(dc, picture, dx, dy, dw, dh, sx, sy, sw, sh);
    if (dc) ReleaseDC(form.window, dc);
    return painted;
}

// Every item of a Windows menu can carry a check mark.
void AddMenuItem(int id, const std::string& caption, bool) {
    if (caption == MENU_SEPARATOR)
        AppendMenuW(form.menu, MF_SEPARATOR, static_cast<UINT_PTR>(id), nullptr);
    else
        AppendMenuW(form.menu, MF_STRING, static_cast<UINT_PTR>(id), Wide(caption).c_str());
}

void PopupMenu() {
    POINT at = {};
    GetCursorPos(&at);
    // A popup needs its owner in the foreground, or it does not close when the user clicks elsewhere.
    SetForegroundWindow(form.window);
    int id = static_cast<int>(TrackPopupMenu(form.menu, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, form.window, nullptr));
    PostMessageW(form.window, WM_NULL, 0, 0);
    if (id != 0 && form.window) Form1_MenuClick(id);
}

void SetChecked(int id, bool on) {
    CheckMenuItem(form.menu, static_cast<UINT>(id), MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

bool IsChecked(int id) {
    UINT state = GetMenuState(form.menu, static_cast<UINT>(id), MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

long GetWindowLongA(NativeHandle window, int index) {
    return ::GetWindowLongA(reinterpret_cast<HWND>(window), index);
}

long SetWindowLongA(NativeHandle window, int index, long value) {
    return ::SetWindowLongA(reinterpret_cast<HWND>(window), index, value);
}

bool SetLayeredWindowAttributes(NativeHandle window, std::uint32_t key, unsigned alpha, std::uint32_t flags) {
    return ::SetLayeredWindowAttributes(reinterpret_cast<HWND>(window), key, static_cast<BYTE>(alpha), flags) != 0;
}

bool SetWindowPos(NativeHandle window, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags) {
    return ::SetWindowPos(reinterpret_cast<HWND>(window), reinterpret_cast<HWND>(insertAfter), x, y, cx, cy, flags) != 0;
}

std::string ErrorText(unsigned long error) {
    wchar_t text[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  512, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) --length;
    return Utf8(text, static_cast<int>(length));
}

std::string DecimalSeparator() {
    wchar_t separator[8];
    int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    return length > 1 ? Utf8(separator, length - 1) : std::string(".");
}

}  // namespace platform

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    form.instance = instance;
    form.showCommand = showCommand;
    Main();
    MSG message;
    while (form.window && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
