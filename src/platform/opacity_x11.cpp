// The window's opacity as _NET_WM_WINDOW_OPACITY on the client and, where the window manager does not
// keep it there, on its frame, put back whenever another program changes it. X11 only: a
// Wayland-native backend would replace this file.
#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>

#include "platform/form_gtk.h"
#include "platform/scoped_gtk.h"

namespace {

struct OpacityOwn {
    double opacity = 1;
    bool onClient = false;  // the client's X window has an opacity property of the program's
    guint shownSource = 0;  // the opacity set again a while after the window is shown
};
OpacityOwn own;

Atom OpacityAtom() { return XInternAtom(XDisplayOf(), "_NET_WM_WINDOW_OPACITY", False); }

unsigned long OpacityValue(double opacity) { return static_cast<unsigned long>(std::lround(opacity * 0xFFFFFFFFu)); }

// The property written as it is, fully opaque too.
void WriteOpacity(Window window, double opacity) {
    // Xlib takes 32-bit items in longs.
    long value = static_cast<long>(OpacityValue(opacity));
    XChangeProperty(XDisplayOf(), window, OpacityAtom(), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
}

// The opacity as _NET_WM_WINDOW_OPACITY on one window; fully opaque has none. The client's X window
// has none until the program sets one, and the atom is not even asked for before.
void SetOpacityProperty(Window window, double opacity) {
    const bool client = window == XWindowOf();
    if (opacity >= 1) {
        if (!client || own.onClient) XDeleteProperty(XDisplayOf(), window, OpacityAtom());
        own.onClient = own.onClient && !client;
        return;
    }
    own.onClient = own.onClient || client;
    WriteOpacity(window, opacity);
}

// The opacity the frame window has now; 0 for none.
unsigned long FrameOpacity() {
    unsigned long value = 0;
    return ReadCardinals(frame.window, OpacityAtom(), &value, 1) ? value : 0;
}

gboolean OpacityShown(gpointer) {
    own.shownSource = 0;
    if (desktop.choices.opacityWhenShown && form.window && form.mapped && !form.connectionLost)
        SetOpacityProperty(XWindowOf(), own.opacity);
    OpacityOnFrame();
    RenewFrameOpacity();
    return G_SOURCE_REMOVE;
}

}  // namespace

// Once the window is mapped the opacity goes again on the client where the window manager reads it
// only then, and on the frame (OpacityOnFrame). Where the manager may miss an opacity set before the
// window's first frames it is set once more when the window has been shown for a while.
void OpacityMapped() {
    if (!form.window || !form.mapped || form.connectionLost) return;
    if (desktop.choices.opacityAtMap) SetOpacityProperty(XWindowOf(), own.opacity);
    OpacityOnFrame();
    RenewFrameOpacity();
}

// The opacity on the frame where a separate compositor reads it there and the manager does not keep
// it; the frame's is then watched (OpacityFrameEvent). Finding the frame takes round trips that an
// opaque window's first paint need not wait for: it is then found once that paint is done
// (FirstPainted); a translucent window's frame must not be seen opaque.
void OpacityOnFrame() {
    if (!form.window || !form.mapped || form.connectionLost) return;
    if (!desktop.choices.opacityOnFrame || (!frame.sought && own.opacity >= 1)) return;
    if (!frame.sought) TrackFrameWindow();
    if (!frame.window) return;
    ErrorTrap trap;
    SetOpacityProperty(frame.window, own.opacity);
}

void OpacityWhenShown() {
    if ((!desktop.choices.opacityWhenShown && !desktop.choices.renewFrameOpacity) || own.shownSource) return;
    own.shownSource = g_timeout_add(500, OpacityShown, nullptr);
}

// A separate compositor that saw the frame made before it was mapped may have taken it for opaque
// and keep a shadow for it beneath the holes, until the frame's size or opacity changes (xcompmgr
// -c): the frame's opacity is written again as the window manager keeps it there, the client's, or
// written opaque and taken away again. The compositor reads it only once it has seen the frame
// mapped: this is done at the first paint and again once the window has been shown a while.
void RenewFrameOpacity() {
    if (!desktop.choices.renewFrameOpacity || !form.window || !form.mapped || form.connectionLost || !frame.window)
        return;
    ErrorTrap trap;
    WriteOpacity(frame.window, std::min(own.opacity, 1.0));
    if (own.opacity >= 1) SetOpacityProperty(frame.window, 1);
}

// Set as the property alone: GTK's own opacity would also be painted into a window with an alpha
// channel, and the compositor would apply it twice.
void ApplyOpacity(double opacity) {
    own.opacity = opacity;
    if (!form.window || !gtk_widget_get_realized(form.window) || form.connectionLost) return;
    SetOpacityProperty(XWindowOf(), opacity);
    OpacityOnFrame();
}

// The opacity applied again to a new X window, which has none yet.
void OpacityRemade() {
    own.onClient = false;
    ApplyOpacity(own.opacity);
}

// The opacity on the frame is put back whenever another program changes it.
void OpacityFrameEvent(const XEvent* event) {
    if (event->type != PropertyNotify || event->xproperty.window != frame.window || own.opacity >= 1 ||
        !desktop.choices.opacityOnFrame || event->xproperty.atom != OpacityAtom())
        return;
    ErrorTrap trap;
    if (FrameOpacity() != OpacityValue(own.opacity)) SetOpacityProperty(frame.window, own.opacity);
}

void OpacityDestroyed() {
    if (own.shownSource) g_source_remove(own.shownSource);
    own.shownSource = 0;
}
