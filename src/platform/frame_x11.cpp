// The window manager's frame around the window: its widths (_NET_FRAME_EXTENTS), its place and the
// size asked for, the frame window watched, and the frame last known for a state stored once the X
// server is gone. X11 only: a Wayland-native backend would replace this file.
#include <X11/extensions/shape.h>
#include <poll.h>

#include <algorithm>

#include "platform/form_gtk.h"
#include "platform/scoped_gtk.h"

namespace {

struct FrameOwn {
    GtkBorder extents = {};     // the window manager's frame around the client area
    bool extentsKnown = false;  // measured; until then the frame asked for is the one reported
    int left = 0;               // the frame's place, as last set; read from the server once mapped
    int top = 0;
    bool placed = false;  // the program chose the place, to be applied again once mapped
    int askedWidth = 0;   // the frame's size as last set, and the client size that setting gave
    int askedHeight = 0;
    int askedClientWidth = 0;
    int askedClientHeight = 0;
    GdkRectangle lastFrame = {};  // the frame as last known, for a state stored without the server
    bool framed = false;          // the window is in a window manager's frame now
    bool wasFramed = false;       // it has been in one
    bool between = false;         // the manager that framed it has ended, and the next has not measured it yet
};
FrameOwn own;
FrameState state;

bool SupportsHint(const char* hint) {
    return gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(form.window),
                                               gdk_atom_intern_static_string(hint));
}

// The frame's left, right, top and bottom widths as the window manager last announced them.
bool ReadFrameExtents(GtkBorder& extents) {
    unsigned long values[4] = {};
    if (!ReadCardinals(XWindowOf(), XInternAtom(XDisplayOf(), "_NET_FRAME_EXTENTS", False), values, 4)) return false;
    extents = {static_cast<gint16>(values[0]), static_cast<gint16>(values[1]), static_cast<gint16>(values[2]),
               static_cast<gint16>(values[3])};
    return true;
}

// The window manager's answer is a change of the window's _NET_FRAME_EXTENTS, the atom given. Xlib
// runs this with the connection locked: it makes no request.
Bool IsFrameExtentsChange(Display*, XEvent* event, XPointer atom) {
    return event->type == PropertyNotify && event->xproperty.window == XWindowOf() &&
           event->xproperty.atom == *reinterpret_cast<Atom*>(atom);
}

// The client still has the size the program gave it for the frame it asked for.
bool AtAskedSize(int clientWidth, int clientHeight) {
    return own.askedWidth > 0 && clientWidth == own.askedClientWidth && clientHeight == own.askedClientHeight;
}

bool AtAskedSize() { return AtAskedSize(buffer.clientWidth, buffer.clientHeight); }

// The frame around a client of this size: the one asked for while the client keeps the size it
// gave, else the client and the frame's widths.
void FrameSize(int clientWidth, int clientHeight, int& width, int& height) {
    const bool asked = AtAskedSize(clientWidth, clientHeight);
    width = asked ? own.askedWidth : clientWidth + own.extents.left + own.extents.right;
    height = asked ? own.askedHeight : clientHeight + own.extents.top + own.extents.bottom;
}

// The window manager's frame: the child of the root that holds the window, or the window itself.
Window FrameWindowOf() {
    Display* display = XDisplayOf();
    Window window = XWindowOf();
    for (;;) {
        Window root = 0, parent = 0;
        XData<Window> children;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children.data, &count)) return window;
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

// Kept up to date for the state stored when the server goes away.
void RememberFrame() {
    if (!form.window || form.connectionLost) return;
    Frame(own.lastFrame.x, own.lastFrame.y, own.lastFrame.width, own.lastFrame.height);
}

// Between two window managers the frame keeps the place it had under the one that ended: that one
// leaves its frame widths on the window, and the next may frame it anywhere before it says its own.
bool BetweenManagers() { return own.between && own.lastFrame.width > 0; }

// The frame's widths in a new measure: the frame the program asked for is kept, its client area
// sized again, and, when the frame is measured for the first time or by a new window manager, its
// place applied again.
void FrameMeasured(const GtkBorder& extents) {
    bool first = !own.extentsKnown;
    const bool settled = BetweenManagers() && own.framed && form.mapped;
    const int keptX = own.lastFrame.x, keptY = own.lastFrame.y;
    if (settled) own.between = false;
    bool same = extents.left == own.extents.left && extents.right == own.extents.right &&
                extents.top == own.extents.top && extents.bottom == own.extents.bottom;
    bool resize = AtAskedSize() && !same;
    own.extents = extents;
    own.extentsKnown = true;
    if (resize) SizeFrame(own.askedWidth, own.askedHeight);
    if (settled)
        MoveFrame(keptX, keptY);
    else if (first && own.placed && form.mapped)
        MoveFrame(own.left, own.top);
}

// The frame from _NET_FRAME_EXTENTS, which some window managers set only after mapping and some
// never answer a request for; a manager that does not support it at all has its frame measured
// from the window tree once the window is mapped into it.
void LearnFrame() {
    GtkBorder extents = {};
    if (ReadFrameExtents(extents)) {
        FrameMeasured(extents);
    } else if (form.mapped && !own.extentsKnown && !SupportsHint("_NET_FRAME_EXTENTS")) {
        Display* display = XDisplayOf();
        XRectangle outer = {};
        int x = 0, y = 0;
        Window child = 0;
        if (WindowArea(FrameWindowOf(), outer) &&
            XTranslateCoordinates(display, XWindowOf(), DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
            extents.left = static_cast<gint16>(std::max(0, x - outer.x));
            extents.top = static_cast<gint16>(std::max(0, y - outer.y));
            extents.right = static_cast<gint16>(std::max(0, outer.width - buffer.clientWidth - extents.left));
            extents.bottom = static_cast<gint16>(std::max(0, outer.height - buffer.clientHeight - extents.top));
            FrameMeasured(extents);
        }
    }
    RememberFrame();
}

}  // namespace

const FrameState& frame = state;

// A window's place in its parent and its size, in one round trip (XGetWindowAttributes takes two).
bool WindowArea(Window window, XRectangle& area) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(XDisplayOf(), window, &root, &x, &y, &width, &height, &border, &depth)) return false;
    area = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
            static_cast<unsigned short>(height)};
    return true;
}

// Asks the window manager what frame it will put around the window, so that a frame size read
// from the settings can be restored exactly before the window is first shown. Only a manager that
// lists the request may answer it; the answer is awaited later (AwaitFrameExtents), so that the
// manager works on it while the window is being built.
bool AskFrameExtents() {
    if (!desktop.choices.awaitFrameExtents || !SupportsHint("_NET_REQUEST_FRAME_EXTENTS")) return false;
    Display* display = XDisplayOf();
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = XWindowOf();
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    return true;
}

// Some managers that list the request never answer it: the wait is short, and the frame is learnt
// later from the property in any case (LearnFrame). The wait is on the connection, for the
// property's change; the property is read once it has come.
void AwaitFrameExtents() {
    Display* display = XDisplayOf();
    const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC / 10;
    Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XEvent event;
    while (!XCheckIfEvent(display, &event, IsFrameExtentsChange, reinterpret_cast<XPointer>(&extents))) {
        const gint64 left = end - g_get_monotonic_time();
        if (left <= 0) return;
        pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>((left + 999) / 1000));
    }
    own.extentsKnown = ReadFrameExtents(own.extents);
}

// The frame's place on the screen in device pixels: the client's place less the frame widths, once
// they are known, or else the place of the window the manager put the client into (or of the client
// itself, without a window manager).
void FramePlace(int& x, int& y) {
    Display* display = XDisplayOf();
    Window child = 0;
    if (own.extentsKnown) {
        XTranslateCoordinates(display, XWindowOf(), DefaultRootWindow(display), 0, 0, &x, &y, &child);
        x -= own.extents.left;
        y -= own.extents.top;
        return;
    }
    XRectangle area = {};
    if (!WindowArea(FrameWindowOf(), area)) return;
    x = area.x;
    y = area.y;
}

// The frame in device pixels: its place is the server's once the window is on the screen, else the
// one set, and once the server is gone the last one known. The window manager's frame widths are
// device pixels too, and GDK's own frame reading rounds them to logical ones. Above a scale of 1 the
// client area grows in steps of the scale, so a frame size set between two steps cannot be had
// exactly: while the client area keeps the size that setting gave it, the frame has the size set,
// and a stored size comes back unchanged.
void Frame(int& x, int& y, int& width, int& height) {
    x = own.left, y = own.top;
    if (form.connectionLost && own.lastFrame.width > 0) {
        x = own.lastFrame.x, y = own.lastFrame.y, width = own.lastFrame.width, height = own.lastFrame.height;
        return;
    }
    if (BetweenManagers())
        x = own.lastFrame.x, y = own.lastFrame.y;
    else if (form.mapped && !form.connectionLost)
        FramePlace(x, y);
    FrameSize(buffer.clientWidth, buffer.clientHeight, width, height);
}

// Before the window is shown a place goes into its hints; afterwards the X window is moved itself,
// since GTK drops a move to the place it last asked for, wherever the window is now, and would
// move only to every other device pixel at a scale of 2.
void MoveFrame(int x, int y) {
    x = std::clamp(x, X_LEAST, X_MOST);
    y = std::clamp(y, X_LEAST, X_MOST);
    own.left = x;
    own.top = y;
    own.placed = true;
    if (!form.mapped) {
        gtk_window_move(GTK_WINDOW(form.window), x / Scale(), y / Scale());
        RememberFrame();
        return;
    }
    // The place is the one set until the configure that follows (FrameConfigured): no need to ask.
    XMoveWindow(XDisplayOf(), XWindowOf(), x, y);
    if (form.connectionLost) return;
    own.lastFrame.x = x;
    own.lastFrame.y = y;
    FrameSize(buffer.clientWidth, buffer.clientHeight, own.lastFrame.width, own.lastFrame.height);
}

// The client area is the frame less the window manager's borders, in whole logical pixels; the
// frame asked for is kept while the client has the size it gave. A frame too small for its borders
// and one logical pixel of client is asked for at that smallest size, so that the size kept is the
// one the window has.
void SizeFrame(int width, int height) {
    width = std::clamp(width, own.extents.left + own.extents.right + Scale(), X_MOST);
    height = std::clamp(height, own.extents.top + own.extents.bottom + Scale(), X_MOST);
    int clientWidth = ToLogical(width - own.extents.left - own.extents.right);
    int clientHeight = ToLogical(height - own.extents.top - own.extents.bottom);
    gtk_window_resize(GTK_WINDOW(form.window), clientWidth, clientHeight);
    own.askedWidth = width;
    own.askedHeight = height;
    own.askedClientWidth = clientWidth * Scale();
    own.askedClientHeight = clientHeight * Scale();
    ClientResized(clientWidth * Scale(), clientHeight * Scale());
    RememberFrame();
}

// The window manager pulls a first place back onto the screen, but honours moves made after the
// window is shown, off the screen too: the place and size set are applied again. Widths already
// known are not read again: a change of them comes as a property change (FramePropertyChanged).
void FrameMapped() {
    if (!own.extentsKnown) {
        LearnFrame();
        return;
    }
    if (own.placed) MoveFrame(own.left, own.top);
}

void FramePropertyChanged(Atom atom) {
    if (atom == XInternAtom(XDisplayOf(), "_NET_FRAME_EXTENTS", False)) LearnFrame();
}

// The frame as last known, read as a close reads it: GDK reports places in logical pixels, which at
// a scale of 2 lose every odd device pixel, so a state stored without the server would differ from
// the one a close stores.
void FrameConfigured(const GdkEventConfigure*) {
    if (form.mapped && own.extentsKnown && !BetweenManagers()) RememberFrame();
}

// The frame window found once the window is mapped into it, and watched: its opacity property, its
// shape (awaited before a ragged mask) and, where the program shapes the frame's input, its size.
void TrackFrameWindow() {
    if (!form.window || !form.mapped || form.connectionLost) return;
    state.sought = true;
    ErrorTrap trap;
    Window found = FrameWindowOf();
    if (found == XWindowOf() || found == state.window) return;
    XSelectInput(XDisplayOf(), found,
                 PropertyChangeMask | (desktop.choices.frameInputShape ? StructureNotifyMask : 0));
    XShapeSelectInput(XDisplayOf(), found, ShapeNotifyMask);
    state.window = found;
}

// The window taken into a window manager's frame, or let go by one that ends.
void FrameReparented(const XEvent* event) {
    if (event->type != ReparentNotify || event->xreparent.window != XWindowOf()) return;
    own.framed = event->xreparent.parent != DefaultRootWindow(XDisplayOf());
    if (!own.framed && own.wasFramed) own.between = true;
    own.wasFramed = own.wasFramed || own.framed;
}

// A new X window for the same frame: its widths are measured afresh under the window manager of
// the moment, and its frame window is found again once it is mapped; the place and size asked for
// are kept, and applied again once the widths are known.
void FrameRemade() {
    RememberFrame();
    own.extentsKnown = false;
    own.framed = false;
    state.window = 0;
    state.sought = false;
}
