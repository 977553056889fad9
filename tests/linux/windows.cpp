// What the harness reads back of windows through Xlib: the clients of a process, popups, window
// properties, frames, client areas, visual depths, and bounding and input shapes.
#include <algorithm>

#include "harness.h"
// After GoogleTest, as the harness has it.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace lx {

namespace {
// Reads window state back from the X server for the tests. The property readers follow one
// pattern: ask XGetWindowProperty, check what came back, copy it into a standard container, then
// free Xlib's buffer. Frame geometry starts from Inside and is widened by a border or by the
// announced extents; the shape queries go through ShapeOf and BoundingShaped. Nothing is cached
// between calls, so two calls in a row can see different states of the same window.
Atom A(const char* name) { return AtomNamed(name); }
}  // namespace

// Walks the root window's client list in its own order and keeps the windows whose _NET_WM_PID
// equals pid. A client without that property is left out.
std::vector<Window> ClientsOf(pid_t pid) {
    std::vector<Window> found;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so at most 1024 clients are looked at.
    if (XGetWindowProperty(Dpy(), Root(), A("_NET_CLIENT_LIST"), 0, 1024, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib delivers format 32 items as an array of long, 8 bytes each on 64-bit Linux, so a
        // cast to a 32-bit type would misread the list.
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

// Popups bypass the window manager, so they are absent from the client list and are sought among
// the root's direct children, bottom of the stack first.
std::vector<Window> PopupsNow() {
    std::vector<Window> found;
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(Dpy(), Root(), &rootReturn, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a = {};
        // A child may be destroyed between the tree query and this request; a zero status skips
        // it.
        if (!XGetWindowAttributes(Dpy(), children[i], &a)) continue;
        // The limits are strict: a window 20 pixels wide is left out and one 21 wide passes, while
        // x must be at least -49.
        if (a.override_redirect && a.map_state == IsViewable && a.width > 20 && a.height > 20 && a.x > -50)
            found.push_back(children[i]);
    }
    if (children) XFree(children);
    return found;
}

// Accepts byte properties only and returns at most 16384 bytes (4096 units of four). A missing
// property, another format and an empty text all give an empty string.
std::string Property(Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(Dpy(), window, A(name), 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return text;
}

// Asks for a single item, so a longer property yields its first one. On failure value keeps what
// the caller put there.
bool Cardinal(Window window, const char* name, unsigned long& value) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(Dpy(), window, A(name), 0, 1, False, AnyPropertyType, &type, &format, &count,
                                    &after, &data) == Success &&
                 data && format == 32 && count == 1;
    // Xlib hands 32-bit items over sign-extended in longs.
    if (found) value = static_cast<unsigned long>(*reinterpret_cast<long*>(data)) & 0xFFFFFFFFUL;
    if (data) XFree(data);
    return found;
}

// Unlike Cardinal, insists on the CARDINAL type. The result may be shorter than count, so callers
// check its size. An item of 0xFFFFFFFF arrives as -1 in a 64-bit long and is masked back to
// 4294967295.
std::vector<unsigned long> Cardinals(Window window, const char* name, long count) {
    std::vector<unsigned long> values;
    Atom type = None;
    int format = 0;
    unsigned long got = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(Dpy(), window, A(name), 0, count, False, XA_CARDINAL, &type, &format, &got, &after,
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
    if (XGetWindowProperty(Dpy(), window, A(name), 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        const long* atoms = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            // The name is Xlib's allocation; push_back copies it before it is freed.
            char* atomName = XGetAtomName(Dpy(), static_cast<Atom>(atoms[i]));
            if (atomName) names.push_back(atomName);
            if (atomName) XFree(atomName);
        }
    }
    if (data) XFree(data);
    return names;
}

bool IsAbove(Window client) {
    for (const std::string& state : AtomList(client, "_NET_WM_STATE"))
        if (state == "_NET_WM_STATE_ABOVE") return true;
    return false;
}

// Climbs until the parent is the root: a client inside a frame gives the frame, an unframed one
// gives itself. If a query fails, the last window reached is returned.
Window TopOf(Window window) {
    for (;;) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(Dpy(), window, &rootReturn, &parent, &children, &count)) return window;
        if (children) XFree(children);
        if (parent == rootReturn || parent == 0) return window;
        window = parent;
    }
}

namespace {
// A window's area inside its border, in root coordinates, and the border's width.
Rect Inside(Window window, int& border) {
    XWindowAttributes a = {};
    XGetWindowAttributes(Dpy(), window, &a);
    int x = 0, y = 0;
    Window child = 0;
    // The attributes' x and y are relative to the parent, which may be a frame, so the inner
    // corner is translated to the root instead.
    XTranslateCoordinates(Dpy(), window, Root(), 0, 0, &x, &y, &child);
    border = a.border_width;
    return {x, y, a.width, a.height};
}
}  // namespace

std::string Describe(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Inside starts within the border, so the border is added on both sides: 12,32 100x50 with a
// border of 2 becomes 10,30 104x54.
Rect RootRect(Window window) {
    int border = 0;
    const Rect r = Inside(window, border);
    return {r.x - border, r.y - border, r.width + 2 * border, r.height + 2 * border};
}

// The frame the window manager announces, which leaves out invisible borders (mutter's); the
// frame window's own geometry where it announces none.
Rect Frame(Window client) {
    std::vector<unsigned long> extents = Cardinals(client, "_NET_FRAME_EXTENTS", 4);
    if (extents.size() != 4) return RootRect(TopOf(client));
    Rect c = ClientRect(client);
    // The property's order is left, right, top, bottom. With 5, 5, 30, 5 a client at 105,130
    // 400x300 has the frame 100,100 410x335.
    const int left = static_cast<int>(extents[0]), right = static_cast<int>(extents[1]),
              top = static_cast<int>(extents[2]), bottom = static_cast<int>(extents[3]);
    return {c.x - left, c.y - top, c.width + left + right, c.height + top + bottom};
}

Rect ClientRect(Window client) {
    int border = 0;
    return Inside(client, border);
}

// Gives 0 when the window cannot be queried.
int VisualDepth(Window window) {
    XWindowAttributes attributes = {};
    return XGetWindowAttributes(Dpy(), window, &attributes) ? attributes.depth : 0;
}

namespace {

// Rectangles are relative to the window's own origin, not the root. The count starts at 0, so a
// null list gives an empty result.
std::vector<Rect> ShapeOf(Window client, int kind) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(Dpy(), client, kind, &count, &ordering);
    std::vector<Rect> found;
    for (int i = 0; i < count; ++i) found.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects) XFree(rects);
    return found;
}

// Whether the window has a bounding shape of its own, and its extents.
bool BoundingShaped(Window client, Rect& extents) {
    Bool bounding = False, clip = False;
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned w = 0, h = 0, cw = 0, ch = 0;
    XShapeQueryExtents(Dpy(), client, &bounding, &x, &y, &w, &h, &clip, &cx, &cy, &cw, &ch);
    extents = {x, y, static_cast<int>(w), static_cast<int>(h)};
    return bounding;
}

}  // namespace

std::vector<Rect> BoundingShape(Window client) { return ShapeOf(client, ShapeBounding); }

Rect BoundingExtents(Window client) {
    Rect extents = {};
    BoundingShaped(client, extents);
    return extents;
}

// Prefers the bounding shape and turns to the input shape only when no bounding shape is set.
std::vector<Rect> KeyShape(Window client) {
    Rect extents = {};
    return ShapeOf(client, BoundingShaped(client, extents) ? ShapeBounding : ShapeInput);
}

Rect KeyExtents(Window client) {
    Rect extents = {};
    if (BoundingShaped(client, extents)) return extents;
    const std::vector<Rect> input = ShapeOf(client, ShapeInput);
    if (input.empty()) return {};
    // Right and bottom start at the corner and grow in the loop, which visits the first rectangle
    // too: 0,0 10x5 and 20,8 5x4 give 0,0 25x12.
    int left = input[0].x, top = input[0].y, right = left, bottom = top;
    for (const Rect& r : input) {
        left = std::min(left, r.x), top = std::min(top, r.y);
        right = std::max(right, r.x + r.width), bottom = std::max(bottom, r.y + r.height);
    }
    return {left, top, right - left, bottom - top};
}

}  // namespace lx
