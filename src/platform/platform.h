// The seam between Lunoxa and the system: window, menu, dialog, picture, profile and text services.
// Implemented for Windows in platform_win.cpp, for Linux desktops in platform_gtk.cpp and the files it
// names and, for the native tests, by a recording stand-in.
#ifndef LUNOXA_PLATFORM_H
#define LUNOXA_PLATFORM_H

#include <cstdint>
#include <string>

// Values the system fixes, declared here so that the program builds without the SDK headers.
#ifndef GWL_EXSTYLE
constexpr int GWL_EXSTYLE = -20;
constexpr long WS_EX_LAYERED = 0x00080000L;
constexpr std::uint32_t LWA_COLORKEY = 1;
constexpr std::uint32_t LWA_ALPHA = 2;
constexpr std::intptr_t HWND_TOPMOST = -1;
constexpr std::intptr_t HWND_NOTOPMOST = -2;
constexpr unsigned SWP_NOACTIVATE = 0x0010;
constexpr unsigned SWP_SHOWWINDOW = 0x0040;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
#endif

// Mouse button codes of the press event.
constexpr int BUTTON_LEFT = 1;
constexpr int BUTTON_RIGHT = 2;
constexpr int BUTTON_MIDDLE = 4;

namespace platform {

using NativeHandle = std::intptr_t;

// The menu caption that makes a separator line.
constexpr char MENU_SEPARATOR[] = "-";

// The window's outer frame in twips, in screen coordinates.
struct Geometry {
    double left;
    double top;
    double width;
    double height;
};

// A decoded picture, owned by the window and released when it is destroyed.
struct Picture;

// Start-up. The title is the caption of a message box shown without one of its own; it is set
// first of all. ExeFolder is the folder the settings file lies in, which on Windows is always the
// executable's; PathSeparator joins it to a file name.
void SetAppTitle(const std::string& title);
bool PreviousInstance();
std::string ExeFolder();
char PathSeparator();
void ShowMessage(const std::string& text, const std::string& caption, unsigned buttons);

// The window's life: created hidden with its initialize and load events delivered, shown, and unloaded.
void LoadForm();
void ShowForm();
void UnloadForm();

// The window's look and geometry. Setting a size delivers the resize event before returning.
// The initialize event sets the client area's first size; the load event may then change it.
void SetClientSize(double widthTwips, double heightTwips);
void SetCaption(const std::string& text);
void SetBackColor(std::uint32_t colour);
Geometry GetGeometry();
void SetLeft(double twips);
void SetTop(double twips);
void SetWidth(double twips);
void SetHeight(double twips);
double TwipsPerPixelX();
double TwipsPerPixelY();
void GetClientSize(int& width, int& height);
NativeHandle WindowHandle();

// Drawing: with the back buffer on, drawing goes to an image the window is repainted from.
void SetBackBuffer(bool on);
void Clear();
Picture* LoadPicture(const std::string& name);
void GetPictureSize(const Picture* picture, int& width, int& height);
bool StretchPaint(const Picture* picture, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh);

// The context menu. A caption of "-" is a separator; a marked item can carry a check mark, the others
// are plain commands. The popup delivers the chosen click before it returns.
void AddMenuItem(int id, const std::string& caption, bool marked);
void PopupMenu();
void SetChecked(int id, bool on);
bool IsChecked(int id);

// The user32 calls the modes use, with the system's own arguments.
long GetWindowLongA(NativeHandle window, int index);
long SetWindowLongA(NativeHandle window, int index, long value);
bool SetLayeredWindowAttributes(NativeHandle window, std::uint32_t key, unsigned alpha, std::uint32_t flags);
bool SetWindowPos(NativeHandle window, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags);

// The profile functions, as kernel32 names them, served on every platform by the program's own
// (profile_portable.h). Section, key, fallback, value and the result are in the ANSI code page;
// file is the full path in UTF-8, as IniPath holds it, so that it is never converted to the
// ANSI code page.
unsigned long GetPrivateProfileStringA(const char* section, const char* key, const char* fallback, char* buffer,
                                       unsigned long size, const char* file);
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);

// The file services of the profile functions, by a full path in UTF-8. ReadWholeFile gives a
// file's bytes; on failure missing tells whether there is no such file. ReplaceWholeFile makes
// bytes the file's whole content, written beside it and put in its place in one step; a file that
// is read-only or may not be written is left as it is, and the answer is false. Both act on the
// file that a path's symbolic links name, and only on a regular file: a FIFO, a device or a folder
// counts as a file that cannot be read, and so does a file larger than MAX_SETTINGS_BYTES. A file
// with several names, one whose owner a new file could not have, or one in a folder where nothing
// can be made is rewritten in place, its full new length reserved before its first byte changes.
// A write goes through a link only where no other user can have planted it (on POSIX systems: a
// link of this user's or its folder's owner's, or in a folder no one else may write).
bool ReadWholeFile(const char* path, std::string& bytes, bool& missing);
bool ReplaceWholeFile(const char* path, const std::string& bytes);
constexpr unsigned long long MAX_SETTINGS_BYTES = 16ULL * 1024 * 1024;

// Holds other copies of the program off the file at path from its read until its replacement,
// so that two closing at once lose none of each other's changes. The writes of one run wait half a
// second in all at most, and no other user can hold them up.
NativeHandle BeginRewrite(const char* path);
void EndRewrite(NativeHandle hold);

// Conversions between the program's UTF-8 text and the ANSI code page; false on failure,
// with the system's error code for ErrorText. A character the code page lacks becomes "?", which
// no file name holds, never a look-alike.
bool ToAnsi(const std::string& text, std::string& ansi, unsigned long& error);
bool FromAnsi(const std::string& ansi, std::string& text, unsigned long& error);
std::string ErrorText(unsigned long error);
// The user's locale's decimal separator, in UTF-8.
std::string DecimalSeparator();
constexpr unsigned long ERROR_OUT_OF_MEMORY = 8;

}  // namespace platform

// The window's events, delivered by the platform on the one user-interface thread.
void Form1_Initialize();
void Form1_Load();
void Form1_Resize();
void Form1_MouseDown(int button);
void Form1_MenuClick(int id);
void Form1_Unload();

// The program's entry routine, run by the platform when the process starts.
void Main();

#endif
