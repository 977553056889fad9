// The recording stand-in for the platform layer: records each call and answers from fake::State.
// Profile calls are recorded and then served by the portable profile functions on real files.
#include "platform/platform_fake.h"

#include <cstddef>
#include <cstdio>

#include "platform/profile_portable.h"

namespace platform {
// Stands in for a real window system by keeping one global state, whose fields are both the
// answers given to the program and the values it has set. Most calls that act on the window first
// append a line of text to the call list, then change the state and, where a real window would
// raise an event, call the program's Form1 handler before returning. Plain queries such as the
// folder or the scale answer without leaving a line. A test resets the state, sets the answers,
// runs the program's code and then reads the list.
struct Picture {
    int width;
    int height;
};
}  // namespace platform

namespace fake {

namespace {
State state;
// The one picture handed out: each successful load overwrites its size, so pointers from earlier
// loads show the new size too.
platform::Picture picture;

// Seventeen significant digits tell any two doubles apart, while whole numbers stay short: 15
// gives "15", 0.1 gives "0.10000000000000001".
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void Record(const std::string& call) { state.calls.push_back(call); }

// The profile calls may pass null for a section, key or value, and appending a null pointer to a
// std::string is undefined.
const char* Shown(const char* text) { return text ? text : "(null)"; }
}  // namespace

State& Get() { return state; }

// Assigns in place, so a reference obtained from Get stays valid and sees the defaults again.
void Reset() { state = State(); }

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : state.calls)
        if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    return found;
}

}  // namespace fake

using fake::Number;
using fake::Shown;
using fake::Record;
using fake::state;

namespace platform {

void SetAppTitle(const std::string& title) { state.appTitle = title; }

bool PreviousInstance() {
    Record("PreviousInstance()");
    return state.previousInstance;
}

std::string ExeFolder() { return state.exeFolder; }

char PathSeparator() { return state.pathSeparator; }

void ShowMessage(const std::string& text, const std::string& caption, unsigned buttons) {
    Record("ShowMessage(" + text + "," + caption + "," + Number(buttons) + ")");
}

void LoadForm() {
    Record("LoadForm()");
    // Set before the events run, because UnloadForm does nothing while this is false and a load
    // handler may call it.
    state.loaded = true;
    Form1_Initialize();
    Form1_Load();
}

void ShowForm() {
    Record("ShowForm()");
    Form1_Resize();
}

void UnloadForm() {
    if (!state.loaded) return;
    if (!state.unloaded) {
        // Set before the event, so that an UnloadForm called from within the handler does not run
        // it a second time.
        state.unloaded = true;
        Form1_Unload();
    }
    Record("Destroy()");
    state.loaded = false;
}

void SetClientSize(double widthTwips, double heightTwips) {
    Record("SetClientSize(" + Number(widthTwips) + "," + Number(heightTwips) + ")");
    // Only the twips are kept: the pixel size that GetClientSize answers is a separate field and
    // does not follow.
    state.clientWidthTwips = widthTwips;
    state.clientHeightTwips = heightTwips;
}

void SetCaption(const std::string& text) { Record("SetCaption(" + text + ")"); }

void SetBackColor(std::uint32_t colour) {
    char text[32];
    std::snprintf(text, sizeof text, "SetBackColor(%06X)", static_cast<unsigned>(colour));
    Record(text);
}

Geometry GetGeometry() {
    Record("GetGeometry()");
    return state.geometry;
}

void SetLeft(double twips) {
    Record("SetLeft(" + Number(twips) + ")");
    state.geometry.left = twips;
}

void SetTop(double twips) {
    Record("SetTop(" + Number(twips) + ")");
    state.geometry.top = twips;
}

void SetWidth(double twips) {
    Record("SetWidth(" + Number(twips) + ")");
    // Stored before the event, so a resize handler that asks for the geometry already gets the new
    // width.
    state.geometry.width = twips;
    Form1_Resize();
}

void SetHeight(double twips) {
    Record("SetHeight(" + Number(twips) + ")");
    state.geometry.height = twips;
    Form1_Resize();
}

double TwipsPerPixelX() { return state.twipsPerPixel; }
double TwipsPerPixelY() { return state.twipsPerPixel; }

void GetClientSize(int& width, int& height) {
    width = state.clientWidth;
    height = state.clientHeight;
}

NativeHandle WindowHandle() { return 0x1234; }

void SetBackBuffer(bool on) { Record(std::string("SetBackBuffer(") + (on ? "on" : "off") + ")"); }

void Clear() { Record("Clear()"); }

Picture* LoadPicture(const std::string& name) {
    Record("LoadPicture(" + name + ")");
    if (!state.pictureLoads) return nullptr;
    fake::picture = {state.pictureWidth, state.pictureHeight};
    return &fake::picture;
}

void GetPictureSize(const Picture* picture, int& width, int& height) {
    width = picture ? picture->width : 0;
    height = picture ? picture->height : 0;
}

bool StretchPaint(const Picture* picture, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
    Record("StretchPaint(" + std::string(picture ? "picture" : "none") + "," + Number(dx) + "," + Number(dy) + "," +
           Number(dw) + "," + Number(dh) + "," + Number(sx) + "," + Number(sy) + "," + Number(sw) + "," + Number(sh) +
           ")");
    // Success depends on the picture alone; the rectangles are recorded but not checked.
    return picture != nullptr;
}

void AddMenuItem(int id, const std::string& caption, bool marked) {
    state.menu.emplace_back(id, caption);
    if (marked) state.marked.push_back(id);
}

void PopupMenu() {
    Record("PopupMenu()");
    // The click arrives before PopupMenu returns, and the chosen id need not be one that
    // AddMenuItem was given.
    if (state.chosenItem != 0) Form1_MenuClick(state.chosenItem);
}

void SetChecked(int id, bool on) {
    Record("SetChecked(" + Number(id) + "," + (on ? "on" : "off") + ")");
    state.checks[id] = on;
}

// An id never set reads as unchecked; the lookup also adds it to the map as false.
bool IsChecked(int id) { return state.checks[id]; }

long GetWindowLongA(NativeHandle, int index) {
    Record("GetWindowLongA(" + Number(index) + ")");
    return state.exStyle;
}

long SetWindowLongA(NativeHandle, int index, long value) {
    char text[64];
    std::snprintf(text, sizeof text, "SetWindowLongA(%d,%08lX)", index, static_cast<unsigned long>(value));
    Record(text);
    // The previous style is returned, as user32 does: from 0x100, setting 0x80100 records
    // "00080100" and returns 0x100.
    long old = state.exStyle;
    state.exStyle = value;
    return old;
}

bool SetLayeredWindowAttributes(NativeHandle, std::uint32_t key, unsigned alpha, std::uint32_t flags) {
    char text[64];
    std::snprintf(text, sizeof text, "SetLayeredWindowAttributes(%06X,%u,%u)", static_cast<unsigned>(key), alpha,
                  static_cast<unsigned>(flags));
    Record(text);
    return true;
}

bool SetWindowPos(NativeHandle, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags) {
    char text[96];
    std::snprintf(text, sizeof text, "SetWindowPos(%ld,%d,%d,%d,%d,%04X)", static_cast<long>(insertAfter), x, y, cx,
                  cy, flags);
    Record(text);
    return true;
}

unsigned long GetPrivateProfileStringA(const char* section, const char* key, const char* fallback, char* buffer,
                                       unsigned long size, const char* file) {
    // The file path is left out of the recorded text, so the expected line is the same wherever
    // the settings file lies.
    Record(std::string("GetPrivateProfileStringA(") + Shown(section) + "," + Shown(key) + "," + Shown(fallback) + "," +
           Number(size) + ")");
    return profile::GetString(section, key, fallback, buffer, size, file);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    Record(std::string("WritePrivateProfileStringA(") + Shown(section) + "," + Shown(key) + "," + Shown(value) + ")");
    return profile::WriteString(section, key, value, file);
}

bool ToAnsi(const std::string& text, std::string& ansi, unsigned long& error) {
    if (state.failToAnsi) {
        error = ERROR_OUT_OF_MEMORY;
        return false;
    }
    if (!state.latin1) {
        ansi = text;
        return true;
    }
    // Each UTF-8 sequence is one character: Latin-1 holds those below 256, "?" stands for the rest.
    ansi.clear();
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the sequence's length; a stray continuation byte (0x80 to 0xBF)
        // counts as one and becomes "?".
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Two-byte leads below 0xC4 reach at most 255, the last Latin-1 character; the check on at
        // + 1 keeps a sequence cut off at the end from being read past it.
        const bool low = length == 1 ? lead < 0x80 : length == 2 && lead < 0xC4 && at + 1 < text.size();
        // For C3 A9, 3 << 6 is 0xC0, and with 0x29 from the second byte it gives 0xE9.
        ansi += low ? static_cast<char>(length == 1 ? lead : (lead & 0x1F) << 6 | (text[at + 1] & 0x3F)) : '?';
        at += length;
    }
    return true;
}

bool FromAnsi(const std::string& ansi, std::string& text, unsigned long& error) {
    if (state.failFromAnsi) {
        error = ERROR_OUT_OF_MEMORY;
        return false;
    }
    if (!state.latin1) {
        text = ansi;
        return true;
    }
    text.clear();
    for (const char c : ansi) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // The reverse of ToAnsi: 0xE9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9. Every byte
            // has such a form, so this path cannot fail.
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return true;
}

std::string ErrorText(unsigned long error) {
    // Only the code that the two failing conversions set has a text; another, such as 5, reads
    // "Error 5".
    return error == ERROR_OUT_OF_MEMORY ? "Not enough memory resources are available to process this command."
                                        : "Error " + Number(static_cast<double>(error));
}

}  // namespace platform

std::string platform::DecimalSeparator() { return fake::Get().decimalSeparator; }
