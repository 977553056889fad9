// The Linux platform layer on GTK 3 and X11. main opens the display and runs the program's Main,
// which loads the window here: LoadForm makes the toplevel with the visual the desktop's rules choose
// (desktop_x11.cpp), asks the window manager for its frame (frame_x11.cpp) and delivers the load
// event; from then on GTK's and X's events are routed to the file that owns each concern: the back
// buffer and drawing (buffer_gtk.cpp), the holes as shapes (shape_x11.cpp), the opacity
// (opacity_x11.cpp), the caption and icon (identity_x11.cpp), the menu and message boxes
// (menu_gtk.cpp). The user32 calls of the modes are served here; the settings' place, the lock, the
// closing signals and the profile calls are system_gtk.cpp's.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/form_gtk.h"
#include "platform/picture_gtk.h"
#include "platform/platform.h"
#include "platform/scoped_gtk.h"

namespace {

FormState state;

// What this file keeps besides the window's shared state: the first paint of each X window.
struct PlatformOwn {
    bool painted = false;
    guint paintedSource = 0;  // what follows the first paint (FirstPainted)
};
PlatformOwn own;

// Twips as whole device pixels within X's range, taken as a double first so that a value of any
// size fits; MoveFrame and SizeFrame narrow sizes further.
int ToPixels(double twips, double twipsPerPixel) {
    const double pixels = std::nearbyint(twips / twipsPerPixel);
    return std::isnan(pixels) ? 0 : static_cast<int>(std::clamp<double>(pixels, X_LEAST, X_MOST));
}

// A resolution no screen has (from GDK_DPI_SCALE or Xft.dpi) counts as not set: at 10000 dots per
// inch a pixel would be a fraction of a twip, and the frame would drift at every start.
constexpr double LEAST_DPI = 24;
constexpr double MOST_DPI = 960;

// Finding the window manager's frame takes round trips to the server, which the first paint need
// not wait for; the first shape does (ApplyShape), and a translucent window's frame (OpacityOnFrame).
gboolean FirstPainted(gpointer) {
    own.paintedSource = 0;
    if (!state.window || state.connectionLost || !state.mapped) return G_SOURCE_REMOVE;
    if (!frame.sought) TrackFrameWindow();
    OpacityOnFrame();
    RenewFrameOpacity();
    return G_SOURCE_REMOVE;
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer) {
    DrawClient(cr);
    if (state.mapped && !own.painted) {
        own.painted = true;
        own.paintedSource = g_idle_add(FirstPainted, nullptr);
    }
    return TRUE;
}

void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer) {
    ClientResized(allocation->width * Scale(), allocation->height * Scale());
}

// The desktop's scale changed: the same logical size is another number of device pixels.
void OnScaleChanged(GObject*, GParamSpec*, gpointer) {
    ClientResized(gtk_widget_get_allocated_width(state.area) * Scale(),
                  gtk_widget_get_allocated_height(state.area) * Scale());
}

// Only single presses count: a double click also delivers a second press event of its own type.
gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer) {
    if (event->type != GDK_BUTTON_PRESS || !state.events) return TRUE;
    switch (event->button) {
        case 1: Form1_MouseDown(BUTTON_LEFT); break;
        case 2: Form1_MouseDown(BUTTON_MIDDLE); break;
        case 3: Form1_MouseDown(BUTTON_RIGHT); break;
        default: break;
    }
    return TRUE;
}

// The first map of each X window: the frame is learnt and the place applied again, the opacity and
// the shapes follow the frame.
gboolean OnMap(GtkWidget*, GdkEvent*, gpointer) {
    if (state.mapped) return FALSE;
    state.mapped = true;
    FrameMapped();
    OpacityMapped();
    OpacityWhenShown();
    ShapeLater();
    return FALSE;
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer) {
    FrameConfigured(event);
    return FALSE;
}

// A compositor started or ended, or another window manager took over.
void OnDesktopChanged(GdkScreen*, gpointer) { DesktopChanged(); }

// Events of the window manager's frame, the window put into a new frame (another window manager
// taking it on): the frame is watched anew, with the opacity and the shapes it needs; and the
// window's own property changes, read here rather than as GDK's events, for which GDK would ask the
// server the name of every property the window manager sets.
GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer) {
    const XEvent* event = static_cast<const XEvent*>(native);
    if (!state.window || state.connectionLost || !gtk_widget_get_realized(state.window)) return GDK_FILTER_CONTINUE;
    FrameReparented(event);
    if (event->type == ReparentNotify && event->xreparent.window == XWindowOf() && state.mapped) {
        TrackFrameWindow();
        OpacityMapped();
        ShapeLater();
    }
    if (event->type == PropertyNotify && event->xproperty.window == XWindowOf())
        FramePropertyChanged(event->xproperty.atom);
    ShapeFrameEvent(event);
    OpacityFrameEvent(event);
    return GDK_FILTER_CONTINUE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
    platform::UnloadForm();
    return TRUE;
}

void OnDestroy(GtkWidget*, gpointer) {
    DesktopDestroyed();
    ShapesDestroyed();
    OpacityDestroyed();
    if (own.paintedSource) g_source_remove(own.paintedSource);
    own.paintedSource = 0;
    FreeBuffer();
    FreePictures();
    state.window = state.area = nullptr;
    MenuDestroyed();
    state.events = false;
    ReleaseOneCopyLock();
    gtk_main_quit();
}

// The X server has gone, at the session's end mostly: the state is stored from the frame and modes
// last known, with no further call to the server, and the process ends, as Xlib requires of this
// handler. Before the opening sequence has applied the stored state, the frame and modes are not
// yet the window's own (a frame of one pixel in the corner, modes not yet restored): nothing is
// stored, and the file keeps the state as it was read.
int OnConnectionLost(Display*) {
    state.connectionLost = true;
    if (state.window && !state.unloaded && state.opened) {
        state.unloaded = true;
        Form1_Unload();
    }
    std::_Exit(0);
}

}  // namespace

const FormState& form = state;

// Device pixels per logical pixel: 2 at 200 %, from GDK_SCALE or the desktop's setting.
int Scale() { return state.window ? std::max(1, gtk_widget_get_scale_factor(state.window)) : 1; }

// A size in device pixels as GTK takes it: the nearest whole number of logical pixels.
int ToLogical(int pixels) {
    return std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(pixels) / Scale())));
}

Display* XDisplayOf() { return GDK_WINDOW_XDISPLAY(gtk_widget_get_window(state.window)); }
Window XWindowOf() { return GDK_WINDOW_XID(gtk_widget_get_window(state.window)); }

// A CARDINAL property of exactly count 32-bit items, each handed over by Xlib in a long; false when
// the window has none of that form.
bool ReadCardinals(Window window, Atom property, unsigned long* values, long count) {
    Atom type = None;
    int format = 0;
    unsigned long got = 0, after = 0;
    XData<unsigned char> data;
    if (XGetWindowProperty(XDisplayOf(), window, property, 0, count, False, XA_CARDINAL, &type, &format, &got,
                           &after, &data.data) != Success ||
        type != XA_CARDINAL || format != 32 || got != static_cast<unsigned long>(count) || !data.data)
        return false;
    const long* items = reinterpret_cast<const long*>(data.data);
    for (long i = 0; i < count; ++i) values[i] = static_cast<unsigned long>(items[i]) & 0xFFFFFFFFUL;
    return true;
}

// A new visual needs a new X window: the toplevel is unrealized and realized again with it, and
// shown again where it was, at the size it had, with its keep-above, which GTK keeps with the
// widget, its caption and icon, and the focus if it had it; the opacity and the shapes are set on
// the new X window once it is mapped.
void RemakeWindow() {
    int x = 0, y = 0, width = 0, height = 0;
    Frame(x, y, width, height);
    const bool visible = gtk_widget_get_visible(state.window);
    const bool active = gtk_window_is_active(GTK_WINDOW(state.window));
    gtk_widget_hide(state.window);
    gtk_widget_unrealize(state.window);
    state.mapped = false;
    own.painted = false;
    FrameRemade();
    ShapesRemade();
    ChooseVisual();
    gtk_widget_realize(state.window);
    AskFrameExtents();
    NameWindow();
    MoveFrame(x, y);
    SizeFrame(width, height);
    OpacityRemade();
    Repaint();
    if (!visible) return;
    gtk_window_set_focus_on_map(GTK_WINDOW(state.window), active);
    gtk_widget_show(state.window);
}

namespace platform {

void LoadForm() {
    state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_add_events(state.window, GDK_STRUCTURE_MASK);
    ChooseDesktopAtLoad();
    // The X window exists from here on: the handle, the frame's widths and the shape need it.
    gtk_widget_realize(state.window);
    const bool asked = AskFrameExtents();
    NameWindow();
    state.area = gtk_drawing_area_new();
    gtk_widget_add_events(state.area, GDK_BUTTON_PRESS_MASK);
    gtk_container_add(GTK_CONTAINER(state.window), state.area);
    g_signal_connect(state.area, "draw", G_CALLBACK(OnDraw), nullptr);
    g_signal_connect(state.area, "size-allocate", G_CALLBACK(OnSizeAllocate), nullptr);
    g_signal_connect(state.area, "notify::scale-factor", G_CALLBACK(OnScaleChanged), nullptr);
    g_signal_connect(state.area, "button-press-event", G_CALLBACK(OnButtonPress), nullptr);
    g_signal_connect(state.window, "map-event", G_CALLBACK(OnMap), nullptr);
    g_signal_connect(state.window, "configure-event", G_CALLBACK(OnConfigure), nullptr);
    GdkScreen* screen = gtk_widget_get_screen(state.window);
    g_signal_connect(screen, "composited-changed", G_CALLBACK(OnDesktopChanged), nullptr);
    g_signal_connect(screen, "window-manager-changed", G_CALLBACK(OnDesktopChanged), nullptr);
    gdk_window_add_filter(nullptr, OnXEvent, nullptr);
    g_signal_connect(state.window, "delete-event", G_CALLBACK(OnDelete), nullptr);
    g_signal_connect(state.window, "destroy", G_CALLBACK(OnDestroy), nullptr);
    if (asked) AwaitFrameExtents();
    CatchSignals();
    state.events = true;
    Form1_Initialize();
    Form1_Load();
    state.opened = true;
}

// Shown and activated, also when the opening sequence showed it already without activating it.
void ShowForm() {
    if (!state.window) return;
    gtk_window_set_focus_on_map(GTK_WINDOW(state.window), TRUE);
    gtk_widget_show_all(state.window);
    gtk_window_present(GTK_WINDOW(state.window));
    Form1_Resize();  // the first showing counts as a change of size
}

// Every way of closing comes here: the unload event runs once, then the window goes.
void UnloadForm() {
    if (!state.window) return;
    if (!state.unloaded) {
        state.unloaded = true;
        Form1_Unload();
    }
    if (state.window) gtk_widget_destroy(state.window);
}

void SetClientSize(double widthTwips, double heightTwips) {
    int width = ToLogical(ToPixels(widthTwips, TwipsPerPixelX()));
    int height = ToLogical(ToPixels(heightTwips, TwipsPerPixelY()));
    gtk_window_resize(GTK_WINDOW(state.window), width, height);
    ClientResized(width * Scale(), height * Scale());
}

void SetCaption(const std::string& text) { SetWindowCaption(text); }

Geometry GetGeometry() {
    int x = 0, y = 0, width = 0, height = 0;
    Frame(x, y, width, height);
    double tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
    return {x * tx, y * ty, width * tx, height * ty};
}

void SetLeft(double twips) {
    int x = 0, y = 0, width = 0, height = 0;
    Frame(x, y, width, height);
    MoveFrame(ToPixels(twips, TwipsPerPixelX()), y);
}

void SetTop(double twips) {
    int x = 0, y = 0, width = 0, height = 0;
    Frame(x, y, width, height);
    MoveFrame(x, ToPixels(twips, TwipsPerPixelY()));
}

void SetWidth(double twips) {
    int x = 0, y = 0, width = 0, height = 0;
    Frame(x, y, width, height);
    SizeFrame(ToPixels(twips, TwipsPerPixelX()), height);
}

void SetHeight(double twips) {
    int x = 0, y = 0, width = 0, height = 0;
    Frame(x, y, width, height);
    SizeFrame(width, ToPixels(twips, TwipsPerPixelY()));
}

// Device pixels: GDK reports the resolution of logical pixels (the desktop's Xft.dpi, else 96,
// times GDK_DPI_SCALE), and a device pixel is the window scale times smaller.
double TwipsPerPixelX() {
    double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
    return 1440.0 / ((dpi >= LEAST_DPI && dpi <= MOST_DPI ? dpi : 96) * Scale());
}

double TwipsPerPixelY() { return TwipsPerPixelX(); }

NativeHandle WindowHandle() {
    return state.window && gtk_widget_get_realized(state.window) ? static_cast<NativeHandle>(XWindowOf()) : 0;
}

// The extended style word is kept here; of its bits only the layered one means anything on X:
// without it the window has neither colour key nor opacity.
long GetWindowLongA(NativeHandle window, int index) {
    return window == WindowHandle() && index == GWL_EXSTYLE ? state.exStyle : 0;
}

long SetWindowLongA(NativeHandle window, int index, long value) {
    if (window != WindowHandle() || index != GWL_EXSTYLE || !state.window) return 0;
    long old = state.exStyle;
    state.exStyle = value;
    if (!(value & WS_EX_LAYERED)) {
        state.keyed = false;
        ApplyOpacity(1);
        Repaint();
    }
    return old;
}

// The colour key becomes the window's shape, the alpha its opacity: the window manager's
// compositor blends it, and without one the window stays opaque.
bool SetLayeredWindowAttributes(NativeHandle window, std::uint32_t key, unsigned alpha, std::uint32_t flags) {
    if (window != WindowHandle() || !state.window || !(state.exStyle & WS_EX_LAYERED)) return false;
    state.keyed = (flags & LWA_COLORKEY) != 0;
    state.key = key & 0xFFFFFF;
    Repaint();
    ApplyOpacity((flags & LWA_ALPHA) ? std::min(alpha, 255u) / 255.0 : 1.0);
    ShapeLater();
    return true;
}

// Into or out of the band above ordinary windows, at the frame given; shown without activating.
bool SetWindowPos(NativeHandle window, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags) {
    if (window != WindowHandle() || !state.window) return false;
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)
        gtk_window_set_keep_above(GTK_WINDOW(state.window), insertAfter == HWND_TOPMOST);
    int fx = 0, fy = 0, fw = 0, fh = 0;
    Frame(fx, fy, fw, fh);
    if (x != fx || y != fy) MoveFrame(x, y);
    if (cx != fw || cy != fh) SizeFrame(cx, cy);
    if ((flags & SWP_SHOWWINDOW) && !gtk_widget_get_visible(state.window)) {
        gtk_window_set_focus_on_map(GTK_WINDOW(state.window), !(flags & SWP_NOACTIVATE));
        gtk_widget_show_all(state.window);
    }
    return true;
}

}  // namespace platform

// GDK takes any number as GDK_SCALE, a negative one too (a window of 65535 pixels): a value that is
// no whole window scale from 1 to 8 counts as not set.
void UnsetInvalidScale() {
    const char* scale = std::getenv("GDK_SCALE");
    if (!scale) return;
    char* end = nullptr;
    const long value = std::strtol(scale, &end, 10);
    if (end == scale || *end != '\0' || value < 1 || value > 8) g_unsetenv("GDK_SCALE");
}

// GDK's X11 backend, also on a Wayland session (through XWayland): placing a window and keeping
// it above work only there. The program reads no command line. It draws nothing with OpenGL, so GDK
// is told not to probe the screen's GL visuals, which loads the system's GL driver (with Mesa's
// software renderer some 50 MB of LLVM) into every GTK program that does not say so.
int main() {
    UnsetInvalidScale();
    gdk_set_allowed_backends("x11");
    g_setenv("GDK_GL", "disable", FALSE);
    g_set_prgname("lunoxa");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "lunoxa: cannot open the X display\n");
        return 1;
    }
    // Numbers in the program's own texts are in the C form; the user's separator is asked for.
    setlocale(LC_NUMERIC, "C");
    XSetIOErrorHandler(OnConnectionLost);
    Main();
    if (state.window) gtk_main();
    return 0;
}
