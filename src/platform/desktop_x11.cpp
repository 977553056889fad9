// The desktop of the moment: the window manager's name, the compositor's presence and the mode turned
// into the choices the other files read (desktop_rules.cpp), at load and whenever one of them
// changes, and the window's visual that follows from them. X11 only: a Wayland-native backend would
// replace this file.
#include <gdk/gdkx.h>

#include "platform/form_gtk.h"

namespace {

DesktopState state;
bool madeArgb = false;  // the alpha channel the window's X window was made for
// The X window made anew after the change: a moment after it for a new window manager, since one
// that ends is announced as none before the next one announces itself, and the window is made once,
// for the one that stays; for a new mode as soon as the menu's event is done.
guint remakeSource = 0;

gboolean RemakeLater(gpointer) {
    remakeSource = 0;
    if (form.window && !form.connectionLost && madeArgb != state.choices.argbVisual) RemakeWindow();
    return G_SOURCE_REMOVE;
}

GdkScreen* ScreenOf() { return gtk_widget_get_screen(form.window); }

void ReadDesktop() {
    GdkScreen* screen = ScreenOf();
    state.choices = ChooseDesktop(gdk_x11_screen_get_window_manager_name(screen), gdk_screen_is_composited(screen),
                                  form.keyed);
}

}  // namespace

const DesktopState& desktop = state;

// Holes are transparent pixels where the window has an alpha channel and a compositor runs; without a
// compositor transparent pixels would show black, and the holes are holes in the bounding shape.
bool AlphaKey() { return state.argb && state.choices.alphaHoles; }

// The window gets an alpha channel in white-key mode where the window manager needs the holes as
// alpha pixels and the screen has such a visual, and the usual visual elsewhere. Set before the X
// window is made.
void ChooseVisual() {
    madeArgb = state.choices.argbVisual;
    GdkVisual* visual = madeArgb ? gdk_screen_get_rgba_visual(ScreenOf()) : nullptr;
    state.argb = visual != nullptr;
    gtk_widget_set_visual(form.window, visual);
    gtk_widget_set_app_paintable(form.window, state.argb);
}

void ChooseDesktopAtLoad() {
    ReadDesktop();
    ChooseVisual();
}

// A compositor started or ended, or another window manager took over: the holes change between
// transparent pixels and shape holes, the opacity goes where the new manager needs it, and a window
// that needs another visual is made anew.
void DesktopChanged() {
    if (!form.window || form.connectionLost) return;
    ReadDesktop();
    if (madeArgb != state.choices.argbVisual && !remakeSource) remakeSource = g_timeout_add(250, RemakeLater, nullptr);
    Repaint();
    OpacityRemade();
}

// White key chosen or left: the window that needs another visual is made anew. One still hidden (the
// opening sequence chooses the mode before the window is shown) is made anew at once, so that it is
// shown once, with its visual; one on the screen once the event that chose the mode is done (the menu
// runs inside a press on the window), before it is drawn or shaped in the new mode.
void ModeChanged() {
    if (!form.window || form.connectionLost) return;
    ReadDesktop();
    if (madeArgb == state.choices.argbVisual) return;
    if (remakeSource) g_source_remove(remakeSource);
    remakeSource = 0;
    if (!gtk_widget_get_visible(form.window))
        RemakeWindow();
    else
        remakeSource = g_idle_add_full(G_PRIORITY_HIGH_IDLE, RemakeLater, nullptr, nullptr);
}

void DesktopDestroyed() {
    if (remakeSource) g_source_remove(remakeSource);
    remakeSource = 0;
}
