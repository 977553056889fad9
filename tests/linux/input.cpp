// Real input through XTest on the screen the user looks at, and what a close button or a pager
// sends; the keyboard focus read back.
#include "harness.h"
// After GoogleTest, as the harness has it.
#include <X11/extensions/XTest.h>

namespace lx {

namespace {
Atom A(const char* name) { return AtomNamed(name); }
}  // namespace

void MoveTo(int x, int y) {
    XTestFakeMotionEvent(Screen(), -1, x, y, CurrentTime);
    XSync(Screen(), False);
}

void Press(unsigned button) {
    XTestFakeButtonEvent(Screen(), button, True, CurrentTime);
    XSync(Screen(), False);
}

void Release(unsigned button) {
    XTestFakeButtonEvent(Screen(), button, False, CurrentTime);
    XSync(Screen(), False);
}

void Click(int x, int y, unsigned button) {
    MoveTo(x, y);
    Press(button);
    Release(button);
}

void Key(const char* keysym, const char* modifier) {
    KeyCode mod = modifier ? XKeysymToKeycode(Screen(), XStringToKeysym(modifier)) : 0;
    KeyCode key = XKeysymToKeycode(Screen(), XStringToKeysym(keysym));
    if (mod) XTestFakeKeyEvent(Screen(), mod, True, CurrentTime);
    XTestFakeKeyEvent(Screen(), key, True, CurrentTime);
    XTestFakeKeyEvent(Screen(), key, False, CurrentTime);
    if (mod) XTestFakeKeyEvent(Screen(), mod, False, CurrentTime);
    XSync(Screen(), False);
}

void DragAndHold(int x, int y, int dx, int dy, int steps, waits::Ms step) {
    MoveTo(x, y);
    Pause(step);  // the manager sees the pointer over the frame before the press
    Press(1);
    MoveTo(x + 1, y);
    Pause(step);  // and reads each step as it comes, not only where the pointer ends
    for (int i = 1; i <= steps; ++i) {
        MoveTo(x + dx * i / steps, y + dy * i / steps);
        Pause(step);
    }
}

void Drag(int x, int y, int dx, int dy, int steps, waits::Ms step) {
    DragAndHold(x, y, dx, dy, steps, step);
    Release(1);
}

void SendCloseRequest(Window client) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = client;
    e.xclient.message_type = A("_NET_CLOSE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // a pager or the user, as a close button is
    XSendEvent(Dpy(), Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(Dpy(), False);
}

bool Focused(Window client) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(Dpy(), &focus, &revert);
    for (int depth = 0; focus && focus != PointerRoot && depth < 4; ++depth) {
        if (focus == client) return true;
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(Dpy(), focus, &rootReturn, &parent, &children, &count)) return false;
        if (children) XFree(children);
        focus = parent;
    }
    return false;
}

}  // namespace lx
