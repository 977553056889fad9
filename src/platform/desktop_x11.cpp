// The desktop of the moment: the window manager's name and the compositor's presence turned into the
// choices the other files read (desktop_rules.cpp), at load and whenever either changes, and the
// window's visual that follows from them. X11 only: a Wayland-native backend would replace this file.
#include <gdk/gdkx.h>

#include "platform/form_gtk.h"

namespace {

DesktopState state;
bool madeArgb = false;  // the alpha channel the window's X window was made for
// The X window made anew a moment after the change: a window manager that ends is announced as none
// before the next one announces itself, and the window is made once, for the one that stays.
guint remakeSource = 0;

gboolean RemakeLater(gpointer) {
    remakeSource = 0;
    if (form.window && !form.connectionLost && madeArgb != state.choices.argbVisual) RemakeWindow();
    return G_SOURCE_REMOVE;
}

GdkScreen* ScreenOf() { return gtk_widget_get_screen(form.window); }

void ReadDesktop() {
    GdkScreen* screen = ScreenOf();
    state.choices = ChooseDesktop(gdk_x11_screen_get_window_manager_name(screen), gdk_screen_is_composited(screen));
}

}  // namespace

const DesktopState& desktop = state;

// Holes are transparent pixels where the window has an alpha channel and a compositor runs; without a
// compositor transparent pixels would show black, and the holes are holes in the bounding shape.
bool AlphaKey() { return state.argb && state.choices.alphaHoles; }

// The window gets an alpha channel where the window manager needs the holes as alpha pixels, a
// compositor runs and the screen has such a visual, and the usual visual elsewhere. Set before the X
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

void DesktopDestroyed() {
    if (remakeSource) g_source_remove(remakeSource);
    remakeSource = 0;
}
