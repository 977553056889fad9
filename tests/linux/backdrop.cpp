// Windows of the tests' own: the backdrop that counts clicks, and the XSETTINGS owner.
#include "harness.h"
// After GoogleTest, as the harness has it.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>

namespace lx {

namespace {
Atom A(const char* name) { return AtomNamed(name); }

bool Mapped(Window window) {
    XWindowAttributes a = {};
    return XGetWindowAttributes(Dpy(), window, &a) && a.map_state != IsUnmapped;
}

// The window, placed where asked with no frame: the window manager would otherwise move it.
Window MakeBackdrop(int x, int y, int width, int height, unsigned long rgb, bool desktop) {
    XSetWindowAttributes a = {};
    a.background_pixel = rgb;
    a.event_mask = ButtonPressMask;
    Window window = XCreateWindow(Dpy(), Root(), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    XStoreName(Dpy(), window, "backdrop");
    XSizeHints hints = {};
    hints.flags = USPosition | USSize;
    hints.x = x, hints.y = y, hints.width = width, hints.height = height;
    XSetWMNormalHints(Dpy(), window, &hints);
    Atom hintsAtom = A("_MOTIF_WM_HINTS");
    long motif[5] = {2, 0, 0, 0, 0};  // decorations: none
    XChangeProperty(Dpy(), window, hintsAtom, hintsAtom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif),
                    5);
    if (desktop) {
        Atom type = A("_NET_WM_WINDOW_TYPE_DESKTOP");
        XChangeProperty(Dpy(), window, A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
    }
    XMapWindow(Dpy(), window);
    XSync(Dpy(), False);
    return window;
}

}  // namespace

// A nested mutter (GNOME on Wayland) was seen never to map one of the windows a run makes (the
// fifth the run made, in every run seen): one still unmapped after a while is made anew.
Backdrop::Backdrop(int x, int y, int width, int height, unsigned long rgb, bool desktop) {
    window = MakeBackdrop(x, y, width, height, rgb, desktop);
    if (!WaitUntil([&] { return Mapped(window); }, waits::REACTS)) {
        XDestroyWindow(Dpy(), window);
        window = MakeBackdrop(x, y, width, height, rgb, desktop);
    }
    Rect r = {};
    unsigned long seen = 0;
    const bool shown = WaitUntil([&] {
        r = RootRect(window);
        // Near the middle of its left edge, which the tests leave uncovered, and so do a task bar
        // and the pointer a nested desktop draws into the picture at the top left.
        seen = PixelAt(r.x + 5, r.y + height / 2);
        return r.width == width && seen == rgb;
    });
    // A check made over a backdrop that is not there could pass for the wrong reason.
    if (!shown) {
        SaveEvidence("backdrop");
        char text[96];
        std::snprintf(text, sizeof text, "the backdrop of colour %06lX did not show: %d,%d %dx%d, pixel %06lX", rgb, r.x,
                      r.y, r.width, r.height, seen);
        ADD_FAILURE() << text;
    }
}

Backdrop::~Backdrop() {
    XDestroyWindow(Dpy(), window);
    XSync(Dpy(), False);
}

int Backdrop::Presses() {
    XEvent e;
    while (XCheckWindowEvent(Dpy(), window, ButtonPressMask, &e)) ++presses;
    return presses;
}

void Backdrop::Raise() {
    XRaiseWindow(Dpy(), TopOf(window));
    XSync(Dpy(), False);
}

// The settings are one property of the manager's window, which owns the screen's XSETTINGS
// selection; clients read the property again when it changes.
XSettings::XSettings(const std::map<std::string, int>& values) {
    window = XCreateSimpleWindow(Dpy(), Root(), -10, -10, 1, 1, 0, 0, 0);
    Set(values);
    const Atom selection = A("_XSETTINGS_S0");
    XSetSelectionOwner(Dpy(), selection, window, CurrentTime);
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = Root();
    e.xclient.message_type = A("MANAGER");
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = static_cast<long>(selection);
    e.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(Dpy(), Root(), False, StructureNotifyMask, &e);
    XSync(Dpy(), False);
}

XSettings::~XSettings() {
    XDestroyWindow(Dpy(), window);
    XSync(Dpy(), False);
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
    XChangeProperty(Dpy(), window, property, property, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    XSync(Dpy(), False);
}

}  // namespace lx
