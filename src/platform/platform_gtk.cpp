// Linux implementation of the platform layer, on GTK 3 and X11: the process entry, the window with
// its back buffer, events and twips geometry, the colour key as an X shape, the context menu,
// message boxes, the one-copy lock, the settings file's place and the profile and text calls.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/picture_gtk.h"
#include "platform/platform.h"
#include "platform/profile_portable.h"

// The icon file, compiled in by the build.
extern const unsigned char ICON_DATA[];
extern const std::size_t ICON_SIZE;

namespace {

const std::uint32_t WHITE = 0x00FFFFFF;

// A menu item, its mark, and once the menu is made its widget and the handler of its activate
// signal, blocked while a check mark is set from code.
struct MenuItem {
    int id;
    std::string caption;
    bool marked;
    bool checked;
    GtkWidget* widget;
    gulong handler;
};

// Everything the one window owns; released when it is destroyed. Places and sizes are in device
// pixels, the X server's; GTK counts logical pixels, the window scale (GDK_SCALE) times fewer.
struct Form {
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    GtkWidget* menu = nullptr;
    std::vector<MenuItem> items;
    cairo_surface_t* buffer = nullptr;
    int clientWidth = 1;  // the client area's size as last set or reported
    int clientHeight = 1;
    int askedWidth = 0;  // the frame's size as last set, and the client size that setting gave
    int askedHeight = 0;
    int askedClientWidth = 0;
    int askedClientHeight = 0;
    bool clearPending = false;  // the buffer is to be filled with the back colour before use
    std::uint32_t backColour = WHITE;
    bool backBuffer = true;
    bool events = false;
    bool unloaded = false;
    bool mapped = false;
    GtkBorder extents = {};       // the window manager's frame around the client area
    bool extentsKnown = false;    // measured; until then the frame asked for is the one reported
    int left = 0;                 // the frame's place, as last set; read from the server once mapped
    int top = 0;
    bool placed = false;          // the program chose the place, to be applied again once mapped
    GdkRectangle lastFrame = {};  // the frame as last known, for a state stored without the server
    bool connectionLost = false;  // the X server is gone: no further call to it
    double opacity = 1;
    Window frame = 0;       // the window manager's frame, whose opacity and shape are watched
    bool frameSought = false;  // the frame has been looked for since the window was mapped
    bool painted = false;      // the first paint since mapping is done
    guint paintedSource = 0;   // what follows the first paint (FirstPainted)
    bool nudgeDue = false;  // a new bounding shape, of which marco's compositor is to learn (NudgeFrame)
    guint nudgeSource = 0;  // the nudge tried again once no mouse button is held
    bool argb = false;         // the window has an alpha channel: the key can be drawn as transparent
    bool inputShaped = false;  // the input shape has holes of its own
    bool frameHoles = false;   // the frame's input shape has the client's holes cut into it (ShapeFrameInput)
    XRectangle frameArea = {};  // the frame's size and the client's place in it when the holes were cut
    XRectangle clientArea = {};
    cairo_surface_t* keyedImage = nullptr;  // the buffer with the key colour transparent, for alpha mode
    bool keyedDirty = true;
    long exStyle = 0;
    bool keyed = false;  // pixels of the key colour are holes in the window's shape
    std::uint32_t key = WHITE;
    bool shaped = false;
    guint shapeSource = 0;
    guint opacitySource = 0;  // the opacity set again a while after the window is shown
    gint64 shapeReadyAt = 0;  // no new shape before this time, so that the server serves others
    GMainLoop* popupLoop = nullptr;
    int chosen = 0;
};
Form form;

std::string appTitle;
int lockFile = -1;

int ToPixels(double twips, double twipsPerPixel) { return static_cast<int>(std::nearbyint(twips / twipsPerPixel)); }

// Device pixels per logical pixel: 2 at 200 %, from GDK_SCALE or the desktop's setting.
int Scale() { return form.window ? std::max(1, gtk_widget_get_scale_factor(form.window)) : 1; }

// A size in device pixels as GTK takes it: the nearest whole number of logical pixels.
int ToLogical(int pixels) {
    return std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(pixels) / Scale())));
}

Display* XDisplayOf() { return GDK_WINDOW_XDISPLAY(gtk_widget_get_window(form.window)); }
Window XWindowOf() { return GDK_WINDOW_XID(gtk_widget_get_window(form.window)); }

void MoveFrame(int x, int y);
void SizeFrame(int width, int height);
void ShapeFrameInput();
void OpacityMapped();

std::string ExecutablePath() {
    gchar* path = g_file_read_link("/proc/self/exe", nullptr);
    std::string text = path ? path : "";
    g_free(path);
    return text;
}

// The frame's left, right, top and bottom widths as the window manager last announced them.
bool ReadFrameExtents(GtkBorder& extents) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Atom property = XInternAtom(XDisplayOf(), "_NET_FRAME_EXTENTS", False);
    bool found = XGetWindowProperty(XDisplayOf(), XWindowOf(), property, 0, 4, False, XA_CARDINAL, &type, &format,
                                    &count, &after, &data) == Success &&
                 type == XA_CARDINAL && format == 32 && count == 4;
    if (found) {
        // Xlib hands 32-bit items over in longs.
        const long* values = reinterpret_cast<const long*>(data);
        extents = {static_cast<gint16>(values[0]), static_cast<gint16>(values[1]), static_cast<gint16>(values[2]),
                   static_cast<gint16>(values[3])};
    }
    if (data) XFree(data);
    return found;
}

// Asks the window manager what frame it will put around the window, so that a frame size read
// from the settings can be restored exactly before the window is first shown. Only a manager that
// lists the request may answer it; the answer is awaited later (AwaitFrameExtents), so that the
// manager works on it while the window is being built.
bool AskFrameExtents() {
    GdkScreen* screen = gtk_widget_get_screen(form.window);
    if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
        return false;
    // fluxbox lists the request but never answers it; it sets the property once it frames the window.
    if (std::strcmp(gdk_x11_screen_get_window_manager_name(screen), "Fluxbox") == 0) return false;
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

// The window manager's answer is a change of the window's _NET_FRAME_EXTENTS, the atom given. Xlib
// runs this with the connection locked: it makes no request.
Bool IsFrameExtentsChange(Display*, XEvent* event, XPointer atom) {
    return event->type == PropertyNotify && event->xproperty.window == XWindowOf() &&
           event->xproperty.atom == *reinterpret_cast<Atom*>(atom);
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
    form.extentsKnown = ReadFrameExtents(form.extents);
}

// The client still has the size the program gave it for the frame it asked for.
bool AtAskedSize(int clientWidth, int clientHeight) {
    return form.askedWidth > 0 && clientWidth == form.askedClientWidth && clientHeight == form.askedClientHeight;
}

bool AtAskedSize() { return AtAskedSize(form.clientWidth, form.clientHeight); }

// The frame around a client of this size: the one asked for while the client keeps the size it
// gave, else the client and the frame's widths.
void FrameSize(int clientWidth, int clientHeight, int& width, int& height) {
    const bool asked = AtAskedSize(clientWidth, clientHeight);
    width = asked ? form.askedWidth : clientWidth + form.extents.left + form.extents.right;
    height = asked ? form.askedHeight : clientHeight + form.extents.top + form.extents.bottom;
}

// The window manager's frame: the child of the root that holds the window, or the window itself.
Window FrameWindowOf() {
    Display* display = XDisplayOf();
    Window window = XWindowOf();
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
        if (children) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

// The frame's place on the screen in device pixels: the client's place less the frame widths, once
// they are known, or else the place of the window the manager put the client into (or of the
// client itself, without a window manager).
void FramePlace(int& x, int& y) {
    Display* display = XDisplayOf();
    Window child = 0;
    if (form.extentsKnown) {
        XTranslateCoordinates(display, XWindowOf(), DefaultRootWindow(display), 0, 0, &x, &y, &child);
        x -= form.extents.left;
        y -= form.extents.top;
        return;
    }
    XWindowAttributes attributes = {};
    if (!XGetWindowAttributes(display, FrameWindowOf(), &attributes)) return;
    x = attributes.x;
    y = attributes.y;
}

// The frame in device pixels: its place is the server's once the window is on the screen, else the
// one set, and once the server is gone the last one known. The window manager's frame widths are
// device pixels too, and GDK's own frame reading rounds them to logical ones. Above a scale of 1 the
// client area grows in steps of the scale, so a frame size set between two steps cannot be had
// exactly: while the client area keeps the size that setting gave it, the frame has the size set,
// and a stored size comes back unchanged.
void Frame(int& x, int& y, int& width, int& height) {
    x = form.left, y = form.top;
    if (form.connectionLost && form.lastFrame.width > 0) {
        x = form.lastFrame.x, y = form.lastFrame.y, width = form.lastFrame.width, height = form.lastFrame.height;
        return;
    }
    if (form.mapped && !form.connectionLost) FramePlace(x, y);
    FrameSize(form.clientWidth, form.clientHeight, width, height);
}

// Kept up to date for the state stored when the server goes away.
void RememberFrame() {
    if (!form.window || form.connectionLost) return;
    Frame(form.lastFrame.x, form.lastFrame.y, form.lastFrame.width, form.lastFrame.height);
}

void FillBuffer() {
    form.clearPending = false;
    form.keyedDirty = true;
    if (!form.buffer) return;
    cairo_t* cr = cairo_create(form.buffer);
    cairo_set_source_rgb(cr, (form.backColour & 0xFF) / 255.0, ((form.backColour >> 8) & 0xFF) / 255.0,
                         ((form.backColour >> 16) & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

void FreeBuffer() {
    if (form.buffer) cairo_surface_destroy(form.buffer);
    form.buffer = nullptr;
    if (form.keyedImage) cairo_surface_destroy(form.keyedImage);
    form.keyedImage = nullptr;
}

// The back buffer is exactly the client area in device pixels; a new size gets a new one, filled
// before use.
void SizeBuffer(int width, int height) {
    if (width <= 0 || height <= 0) return;
    form.clientWidth = width;
    form.clientHeight = height;
    if (form.buffer && cairo_image_surface_get_width(form.buffer) == width &&
        cairo_image_surface_get_height(form.buffer) == height)
        return;
    FreeBuffer();
    form.buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(form.buffer) != CAIRO_STATUS_SUCCESS) FreeBuffer();
    form.clearPending = true;
}

// A new client size, from the program or the window manager: a new buffer and the resize event.
void ClientResized(int width, int height) {
    if (width == form.clientWidth && height == form.clientHeight && form.buffer) return;
    SizeBuffer(width, height);
    if (form.events) Form1_Resize();
}

// The shape of the client area as a 1-bit mask, bit set where a pixel stays and clear where it is
// of the key colour (0xRRGGBB), rows of (width + 7) / 8 bytes, lowest bit leftmost, as X bitmaps
// are read from memory.
std::vector<char> ShapeMask(cairo_surface_t* buffer, std::uint32_t key) {
    const int width = cairo_image_surface_get_width(buffer), height = cairo_image_surface_get_height(buffer);
    const int stride = cairo_image_surface_get_stride(buffer);
    const unsigned char* pixels = cairo_image_surface_get_data(buffer);
    const int line = (width + 7) / 8;
    std::vector<char> bits(static_cast<size_t>(line) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        char* out = bits.data() + static_cast<size_t>(y) * static_cast<size_t>(line);
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, row + x * 4, 4);
            if ((pixel & 0xFFFFFF) != key) out[x >> 3] = static_cast<char>(out[x >> 3] | (1 << (x & 7)));
        }
    }
    return bits;
}

// Holes are transparent pixels of a window with an alpha channel where a compositor runs and the
// window manager keeps such a window's frame (see ChooseVisual); elsewhere they are holes in the
// bounding shape, which every window manager honours, though KWin then drops the frame and without
// a compositor transparent pixels would show black.
bool AlphaKey() { return form.argb && gdk_screen_is_composited(gtk_widget_get_screen(form.window)); }

// marco's compositor reads a window's shape anew only when its frame is configured, mapped or
// restacked, and marco carries a new shape of the client over to the frame without configuring it:
// the screen would keep the frame's old shape (NudgeFrame).
bool MarcoComposites() {
    GdkScreen* screen = gtk_widget_get_screen(form.window);
    return gdk_screen_is_composited(screen) &&
           std::strcmp(gdk_x11_screen_get_window_manager_name(screen), "Metacity (Marco)") == 0;
}

// mutter takes no input shape from a window it frames and leaves its frame unshaped: a click through a
// hole in the client's input shape lands on the frame and stays there (ShapeFrameInput). mutter
// names itself so when it runs alone, and "GNOME Shell" in GNOME's own session.
bool MutterFrames() {
    const std::string manager = gdk_x11_screen_get_window_manager_name(gtk_widget_get_screen(form.window));
    return manager == "Mutter" || manager == "GNOME Shell";
}

// The key colour in the buffer's own pixel order.
std::uint32_t BufferKey() { return ((form.key & 0xFF) << 16) | (form.key & 0xFF00) | ((form.key >> 16) & 0xFF); }

// The buffer with every pixel of the key colour fully transparent, for drawing in alpha mode.
cairo_surface_t* KeyedSurface() {
    const int width = cairo_image_surface_get_width(form.buffer), height = cairo_image_surface_get_height(form.buffer);
    if (form.keyedImage && !form.keyedDirty && cairo_image_surface_get_width(form.keyedImage) == width &&
        cairo_image_surface_get_height(form.keyedImage) == height)
        return form.keyedImage;
    if (form.keyedImage) cairo_surface_destroy(form.keyedImage);
    form.keyedImage = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(form.buffer);
    cairo_surface_flush(form.keyedImage);
    const int from = cairo_image_surface_get_stride(form.buffer), to = cairo_image_surface_get_stride(form.keyedImage);
    const unsigned char* in = cairo_image_surface_get_data(form.buffer);
    unsigned char* out = cairo_image_surface_get_data(form.keyedImage);
    const std::uint32_t key = BufferKey();
    for (int y = 0; in && out && y < height; ++y) {
        const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(in + static_cast<size_t>(y) * from);
        std::uint32_t* keyedRow = reinterpret_cast<std::uint32_t*>(out + static_cast<size_t>(y) * to);
        for (int x = 0; x < width; ++x)
            keyedRow[x] = (row[x] & 0xFFFFFF) == key ? 0 : 0xFF000000u | (row[x] & 0xFFFFFF);
    }
    cairo_surface_mark_dirty(form.keyedImage);
    form.keyedDirty = false;
    return form.keyedImage;
}

void SetShape(int kind, Pixmap mask) { XShapeCombineMask(XDisplayOf(), XWindowOf(), kind, 0, 0, mask, ShapeSet); }

// The mask from the painted client area: every pixel of the key colour is a hole, every other
// pixel stays. A mask has no limit on its complexity, unlike a list of rectangles sent in one
// request.
Pixmap KeyMask() {
    cairo_surface_flush(form.buffer);
    const int width = cairo_image_surface_get_width(form.buffer), height = cairo_image_surface_get_height(form.buffer);
    std::vector<char> bits = ShapeMask(form.buffer, BufferKey());
    return XCreateBitmapFromData(XDisplayOf(), XWindowOf(), bits.data(), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height));
}

// The shapes from the painted client area. In shape mode the input shape stays whole: the window
// manager copies it onto its frame, which would then let clicks through and could no longer be
// dragged; holes in the bounding shape let clicks through already. In alpha mode the input shape
// alone lets clicks through the holes. Either is set once the window is mapped: a window manager
// that finds a bounding shape when it takes the window on may give it no frame (IceWM at times),
// and xfwm4 copies the input shape into its frame only when it changes afterwards.
gboolean ApplyShape(gpointer) {
    form.shapeSource = 0;
    if (!form.window || !gtk_widget_get_realized(form.window) || form.connectionLost) return G_SOURCE_REMOVE;
    Display* display = XDisplayOf();
    const bool alpha = AlphaKey();
    if (!form.keyed || !form.buffer) {
        if (form.shaped) SetShape(ShapeBounding, None);
        if (form.inputShaped) SetShape(ShapeInput, None);
        form.shaped = form.inputShaped = false;
        ShapeFrameInput();
        return G_SOURCE_REMOVE;
    }
    if (form.clearPending) FillBuffer();
    if (!form.mapped) return G_SOURCE_REMOVE;
    // The frame is watched for its shape and its input shape made anew (marco, mutter) from the first.
    if (!form.frameSought) OpacityMapped();
    Pixmap mask = KeyMask();
    if (!mask) return G_SOURCE_REMOVE;
    if (alpha) {
        if (form.shaped) SetShape(ShapeBounding, None);
        SetShape(ShapeInput, mask);
    } else {
        if (form.inputShaped) SetShape(ShapeInput, None);
        SetShape(ShapeBounding, mask);
    }
    form.nudgeDue = !alpha && MarcoComposites();
    form.shaped = !alpha;
    form.inputShaped = alpha;
    XFreePixmap(display, mask);
    ShapeFrameInput();
    // A ragged shape keeps the server busy for a long time, and every other client waits with it,
    // the window manager too. So the program waits for the server to finish, then leaves it free
    // for as long again: the sizes a drag makes meanwhile arrive, and only the newest gets a shape.
    gint64 start = g_get_monotonic_time();
    XSync(display, False);
    gint64 end = g_get_monotonic_time();
    form.shapeReadyAt = end + (end - start);
    return G_SOURCE_REMOVE;
}

// Shapes are made after the redraws that are due, and several redraws make one shape.
void ShapeLater() {
    if (form.shapeSource) return;
    gint64 wait = form.shapeReadyAt - g_get_monotonic_time();
    if (wait > 1000)
        form.shapeSource =
            g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(wait / 1000), ApplyShape, nullptr, nullptr);
    else
        form.shapeSource = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, ApplyShape, nullptr, nullptr);
}

void Repaint() {
    form.keyedDirty = true;
    if (form.area) gtk_widget_queue_draw(form.area);
    ShapeLater();
}

// The opacity as _NET_WM_WINDOW_OPACITY on one window; fully opaque has none.
void SetOpacityProperty(Window window, double opacity) {
    Display* display = XDisplayOf();
    Atom property = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    if (opacity >= 1) {
        XDeleteProperty(display, window, property);
        return;
    }
    // Xlib takes 32-bit items in longs.
    long value = static_cast<long>(std::lround(opacity * 0xFFFFFFFFu));
    XChangeProperty(display, window, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
}

int ShapeEventBase() {
    int events = 0, errors = 0;
    return XShapeQueryExtension(XDisplayOf(), &events, &errors) ? events : -1;
}

bool ButtonHeld() {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(XDisplayOf(), XWindowOf(), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
}

// Once marco has shaped the frame after a new shape of the program's, the frame is moved a pixel and
// straight back in one batch of requests: a configure that marco's compositor takes the new shape
// from, with no change to be seen. While a button is held marco may be resizing the frame, and would
// take the move as the place to resize from: the nudge waits for the button to be let go.
gboolean NudgeFrame(gpointer) {
    form.nudgeSource = 0;
    if (!form.window || form.connectionLost || !form.nudgeDue) return G_SOURCE_REMOVE;
    if (ButtonHeld()) {
        form.nudgeSource = g_timeout_add(50, NudgeFrame, nullptr);
        return G_SOURCE_REMOVE;
    }
    form.nudgeDue = false;
    int x = 0, y = 0;
    FramePlace(x, y);
    XMoveWindow(XDisplayOf(), XWindowOf(), x + 1, y);
    XMoveWindow(XDisplayOf(), XWindowOf(), x, y);
    XFlush(XDisplayOf());
    return G_SOURCE_REMOVE;
}

// A window's place in its parent and its size.
bool Geometry(Window window, XRectangle& area) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(XDisplayOf(), window, &root, &x, &y, &width, &height, &border, &depth)) return false;
    area = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
            static_cast<unsigned short>(height)};
    return true;
}

// The frame's area around the client: the strips above, below, left and right of it.
std::vector<XRectangle> AroundClient(const XRectangle& frame, const XRectangle& client) {
    const int right = client.x + client.width, bottom = client.y + client.height;
    const int strips[4][4] = {{0, 0, frame.width, client.y},
                              {0, bottom, frame.width, frame.height - bottom},
                              {0, client.y, client.x, client.height},
                              {right, client.y, frame.width - right, client.height}};
    std::vector<XRectangle> around;
    for (const auto& strip : strips)
        if (strip[2] > 0 && strip[3] > 0)
            around.push_back({static_cast<short>(strip[0]), static_cast<short>(strip[1]),
                              static_cast<unsigned short>(strip[2]), static_cast<unsigned short>(strip[3])});
    return around;
}

// Under mutter the frame's input shape gets the client's holes: the frame's whole area, its
// invisible resize border too, less the client's area, and the client's input shape in its place.
// Such a shape does not follow the frame's size as mutter's unshaped frame does: it is made anew
// whenever the frame or the client in it changes (FrameReconfigured). Without an input shape of the
// client's the frame is left unshaped again. The frame is another program's window, which may be
// gone by now.
void ShapeFrameInput() {
    if (!form.frame || !form.window || form.connectionLost || !MutterFrames()) return;
    Display* display = XDisplayOf();
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XRectangle frame = {}, client = {};
    if (Geometry(form.frame, frame) && form.inputShaped && Geometry(XWindowOf(), client)) {
        std::vector<XRectangle> around = AroundClient(frame, client);
        XShapeCombineRectangles(display, form.frame, ShapeInput, 0, 0, around.data(), static_cast<int>(around.size()),
                                ShapeSet, Unsorted);
        XShapeCombineShape(display, form.frame, ShapeInput, client.x, client.y, XWindowOf(), ShapeInput, ShapeUnion);
        form.frameHoles = true;
        form.frameArea = frame;
        form.clientArea = client;
    } else if (form.frameHoles) {
        XShapeCombineMask(display, form.frame, ShapeInput, 0, 0, None, ShapeSet);
        form.frameHoles = false;
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
}

// mutter resizes its frame and moves the client in it (on maximizing) with no new shape of the
// client's: the frame's input shape is made anew.
void FrameReconfigured(const XEvent* event) {
    if (event->type != ConfigureNotify || event->xconfigure.send_event || !form.frameHoles || !form.window ||
        form.connectionLost)
        return;
    const XConfigureEvent& c = event->xconfigure;
    if ((c.window == form.frame && (c.width != form.frameArea.width || c.height != form.frameArea.height)) ||
        (c.window == XWindowOf() && (c.x != form.clientArea.x || c.y != form.clientArea.y ||
                                     c.width != form.clientArea.width || c.height != form.clientArea.height)))
        ShapeFrameInput();
}

bool FrameShaped(const XEvent* event) {
    const XShapeEvent* shape = reinterpret_cast<const XShapeEvent*>(event);
    return event->type == ShapeEventBase() + ShapeNotify && shape->window == form.frame && shape->kind == ShapeBounding;
}

// The opacity on the window manager's frame is put back whenever another program changes it; a new
// shape of the frame may be due to be shown (NudgeFrame), or a new input shape due (FrameReconfigured).
GdkFilterReturn OnFrameEvent(GdkXEvent* native, GdkEvent*, gpointer) {
    const XEvent* event = static_cast<const XEvent*>(native);
    if (form.nudgeDue && !form.nudgeSource && form.window && !form.connectionLost && FrameShaped(event))
        NudgeFrame(nullptr);
    FrameReconfigured(event);
    if (event->type != PropertyNotify || event->xproperty.window != form.frame || !form.window ||
        form.connectionLost || form.opacity >= 1)
        return GDK_FILTER_CONTINUE;
    Display* display = XDisplayOf();
    if (event->xproperty.atom != XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False)) return GDK_FILTER_CONTINUE;
    // The frame is another program's window, which may be gone by now.
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, form.frame, event->xproperty.atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1)
        value = static_cast<unsigned long>(*reinterpret_cast<long*>(data)) & 0xFFFFFFFFUL;
    if (data) XFree(data);
    if (value != static_cast<unsigned long>(std::lround(form.opacity * 0xFFFFFFFFu)))
        SetOpacityProperty(form.frame, form.opacity);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    return GDK_FILTER_CONTINUE;
}

// A compositing window manager reads the client's opacity, but some only once the window is mapped
// (marco); a separate compositor reads the frame's, which some window managers do not carry over
// (IceWM) or set to opaque themselves once the window is mapped (fluxbox). So once mapped the
// opacity goes on both, and the frame's is watched.
void OpacityMapped() {
    if (!form.window || !form.mapped || form.connectionLost) return;
    form.frameSought = true;
    SetOpacityProperty(XWindowOf(), form.opacity);
    // The frame is another program's window, which may be gone by now.
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    Window frame = FrameWindowOf();
    if (frame != XWindowOf()) {
        if (frame != form.frame) {
            XSelectInput(XDisplayOf(), frame, PropertyChangeMask | (MutterFrames() ? StructureNotifyMask : 0));
            XShapeSelectInput(XDisplayOf(), frame, ShapeNotifyMask);
            if (!form.frame) gdk_window_add_filter(nullptr, OnFrameEvent, nullptr);
            form.frame = frame;
            form.frameHoles = false;
        }
        SetOpacityProperty(frame, form.opacity);
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
}

// Set as the property alone: GTK's own opacity would also be painted into a window with an alpha
// channel, and the compositor would apply it twice.
void ApplyOpacity(double opacity) {
    form.opacity = opacity;
    if (!form.window || !gtk_widget_get_realized(form.window) || form.connectionLost) return;
    SetOpacityProperty(XWindowOf(), opacity);
    OpacityMapped();
}

// Looking for the window manager's frame takes round trips to the server, which the first paint
// need not wait for; the first shape does (ApplyShape).
gboolean FirstPainted(gpointer) {
    form.paintedSource = 0;
    if (!form.frameSought) OpacityMapped();
    return G_SOURCE_REMOVE;
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer) {
    if (form.mapped && !form.painted) {
        form.painted = true;
        form.paintedSource = g_idle_add(FirstPainted, nullptr);
    }
    if (form.buffer) {
        if (form.clearPending) FillBuffer();
        // GTK draws in logical pixels; one buffer pixel is one device pixel.
        const double scale = Scale();
        cairo_scale(cr, 1 / scale, 1 / scale);
        cairo_set_source_surface(cr, form.keyed && AlphaKey() ? KeyedSurface() : form.buffer, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    } else {
        cairo_set_source_rgb(cr, (form.backColour & 0xFF) / 255.0, ((form.backColour >> 8) & 0xFF) / 255.0,
                             ((form.backColour >> 16) & 0xFF) / 255.0);
    }
    cairo_paint(cr);
    return TRUE;
}

void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer) {
    ClientResized(allocation->width * Scale(), allocation->height * Scale());
}

// The desktop's scale changed: the same logical size is another number of device pixels.
void OnScaleChanged(GObject*, GParamSpec*, gpointer) {
    ClientResized(gtk_widget_get_allocated_width(form.area) * Scale(),
                  gtk_widget_get_allocated_height(form.area) * Scale());
}

// Only single presses count: a double click also delivers a second press event of its own type.
gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer) {
    if (event->type != GDK_BUTTON_PRESS || !form.events) return TRUE;
    switch (event->button) {
        case 1: Form1_MouseDown(BUTTON_LEFT); break;
        case 2: Form1_MouseDown(BUTTON_MIDDLE); break;
        case 3: Form1_MouseDown(BUTTON_RIGHT); break;
        default: break;
    }
    return TRUE;
}

// The frame's widths in a new measure: the frame the program asked for is kept, its client area
// sized again, and, when the frame is measured for the first time, its place applied again.
void FrameMeasured(const GtkBorder& extents) {
    bool first = !form.extentsKnown;
    bool same = extents.left == form.extents.left && extents.right == form.extents.right &&
                extents.top == form.extents.top && extents.bottom == form.extents.bottom;
    bool resize = AtAskedSize() && !same;
    form.extents = extents;
    form.extentsKnown = true;
    if (resize) SizeFrame(form.askedWidth, form.askedHeight);
    if (first && form.placed && form.mapped) MoveFrame(form.left, form.top);
}

// The frame from _NET_FRAME_EXTENTS, which some window managers set only after mapping and some
// never answer a request for; a manager that does not support it at all has its frame measured
// from the window tree once the window is mapped into it.
void LearnFrame() {
    GtkBorder extents = {};
    if (ReadFrameExtents(extents)) {
        FrameMeasured(extents);
    } else if (form.mapped && !form.extentsKnown &&
               !gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(form.window),
                                                    gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))) {
        Display* display = XDisplayOf();
        XWindowAttributes outer = {};
        int x = 0, y = 0;
        Window child = 0;
        if (XGetWindowAttributes(display, FrameWindowOf(), &outer) &&
            XTranslateCoordinates(display, XWindowOf(), DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
            extents.left = static_cast<gint16>(std::max(0, x - outer.x));
            extents.top = static_cast<gint16>(std::max(0, y - outer.y));
            extents.right = static_cast<gint16>(std::max(0, outer.width - form.clientWidth - extents.left));
            extents.bottom = static_cast<gint16>(std::max(0, outer.height - form.clientHeight - extents.top));
            FrameMeasured(extents);
        }
    }
    RememberFrame();
}

gboolean OpacityShown(gpointer) {
    form.opacitySource = 0;
    OpacityMapped();
    return G_SOURCE_REMOVE;
}

// The window manager pulls a first place back onto the screen, but honours moves made after the
// window is shown, off the screen too: the place and size set are applied again.
gboolean OnMap(GtkWidget*, GdkEvent*, gpointer) {
    if (form.mapped) return FALSE;
    form.mapped = true;
    bool known = form.extentsKnown;
    if (!known) LearnFrame();
    if (known && form.placed) MoveFrame(form.left, form.top);
    // The frame is looked for after the first paint (FirstPainted) unless the window is translucent,
    // whose frame must not be shown opaque.
    SetOpacityProperty(XWindowOf(), form.opacity);
    if (form.opacity < 1) OpacityMapped();
    // mutter under Wayland may show the window only after its first frames and then miss an
    // opacity set before: it is set once more when the window has been shown for a while.
    form.opacitySource = g_timeout_add(500, OpacityShown, nullptr);
    ShapeLater();
    return FALSE;
}

// The frame's extents are watched among the window's raw X events: GDK would name every property
// the window manager sets on the window, a round trip to the server each, to report it as an event.
GdkFilterReturn OnClientEvent(GdkXEvent* native, GdkEvent*, gpointer) {
    const XEvent* event = static_cast<const XEvent*>(native);
    if (event->type == PropertyNotify && form.window && !form.connectionLost &&
        event->xproperty.atom == XInternAtom(XDisplayOf(), "_NET_FRAME_EXTENTS", False))
        LearnFrame();
    return GDK_FILTER_CONTINUE;
}
// The frame from the client's place in root coordinates and size, as GDK reports them in logical
// pixels, with no further request.
gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer) {
    if (!form.mapped || !form.extentsKnown) return FALSE;
    const int scale = Scale();
    form.lastFrame.x = event->x * scale - form.extents.left;
    form.lastFrame.y = event->y * scale - form.extents.top;
    FrameSize(event->width * scale, event->height * scale, form.lastFrame.width, form.lastFrame.height);
    return FALSE;
}

// A compositor started or ended: the holes change from transparent pixels to shape holes or back.
void OnCompositedChanged(GdkScreen*, gpointer) { Repaint(); }

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
    platform::UnloadForm();
    return TRUE;
}

void OnDestroy(GtkWidget*, gpointer) {
    if (form.shapeSource) g_source_remove(form.shapeSource);
    if (form.opacitySource) g_source_remove(form.opacitySource);
    if (form.paintedSource) g_source_remove(form.paintedSource);
    form.paintedSource = 0;
    if (form.nudgeSource) g_source_remove(form.nudgeSource);
    form.nudgeSource = 0;
    form.opacitySource = 0;
    form.shapeSource = 0;
    FreeBuffer();
    FreePictures();
    form.window = form.area = form.menu = nullptr;
    form.items.clear();
    form.events = false;
    if (form.popupLoop) g_main_loop_quit(form.popupLoop);
    gtk_main_quit();
}

// Where a compositor may run and the window manager drops the frame of a shaped window (KWin),
// draws its shadow through the holes (xfwm4) or resizes a shaped window's frame from its top edge
// only (mutter), the window gets an alpha channel, so that the holes can be transparent pixels
// instead (AlphaKey). Elsewhere the window keeps the usual visual: a window manager that copies the
// client's input shape onto its frame (openbox) needs the bounding shape, and so does marco for
// clicks through the holes.
void ChooseVisual() {
    GdkScreen* screen = gtk_widget_get_screen(form.window);
    const std::string manager = gdk_x11_screen_get_window_manager_name(screen);
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    if (!visual || (manager != "KWin" && manager != "Xfwm4" && !MutterFrames())) return;
    gtk_widget_set_visual(form.window, visual);
    gtk_widget_set_app_paintable(form.window, TRUE);
    form.argb = true;
}

// The X server has gone, at the session's end mostly: the state is stored from the frame and modes
// last known, with no further call to the server, and the process ends, as Xlib requires of this
// handler.
int OnConnectionLost(Display*) {
    form.connectionLost = true;
    if (form.window && !form.unloaded) {
        form.unloaded = true;
        Form1_Unload();
    }
    std::_Exit(0);
}

// The session ending, a closed terminal and Ctrl-C close the window as its close button does. The
// handler only writes a byte into a pipe that the main loop watches: GLib's own signal sources would
// start a thread of their own for the purpose.
int signalPipe[2] = {-1, -1};

void OnSignalArrived(int) {
    const int saved = errno;
    const char byte = 0;
    if (write(signalPipe[1], &byte, 1) < 0) {
        // A full pipe already holds a close that is yet to be run.
    }
    errno = saved;
}

gboolean OnSignal(gint fd, GIOCondition, gpointer) {
    char bytes[16];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    platform::UnloadForm();
    return G_SOURCE_CONTINUE;
}

void CatchSignals() {
    if (!g_unix_open_pipe(signalPipe, FD_CLOEXEC, nullptr)) return;
    g_unix_set_fd_nonblocking(signalPipe[0], TRUE, nullptr);
    g_unix_set_fd_nonblocking(signalPipe[1], TRUE, nullptr);
    g_unix_fd_add(signalPipe[0], G_IO_IN, OnSignal, nullptr);
    struct sigaction action = {};
    action.sa_handler = OnSignalArrived;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

MenuItem* FindItem(int id) {
    for (MenuItem& item : form.items)
        if (item.id == id) return &item;
    return nullptr;
}

// A check item has already turned its own mark over when this runs: the mark is put back, since
// the commands alone set the marks.
void OnItemActivate(GtkMenuItem* widget, gpointer id) {
    form.chosen = GPOINTER_TO_INT(id);
    MenuItem* item = FindItem(form.chosen);
    if (!item || !GTK_IS_CHECK_MENU_ITEM(widget)) return;
    GtkCheckMenuItem* check = GTK_CHECK_MENU_ITEM(widget);
    g_signal_handler_block(widget, item->handler);
    gtk_check_menu_item_set_active(check, !gtk_check_menu_item_get_active(check));
    g_signal_handler_unblock(widget, item->handler);
}

// The menu closes before its chosen item is activated, within the same event.
void OnMenuDeactivate(GtkMenuShell*, gpointer) {
    if (form.popupLoop) g_main_loop_quit(form.popupLoop);
}

// An item's widget, with its mark.
void MakeItem(MenuItem& item) {
    if (item.caption == platform::MENU_SEPARATOR) {
        item.widget = gtk_separator_menu_item_new();
    } else {
        item.widget = item.marked ? gtk_check_menu_item_new_with_label(item.caption.c_str())
                                  : gtk_menu_item_new_with_label(item.caption.c_str());
        if (item.marked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item.widget), item.checked);
        item.handler = g_signal_connect(item.widget, "activate", G_CALLBACK(OnItemActivate), GINT_TO_POINTER(item.id));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(form.menu), item.widget);
    gtk_widget_show(item.widget);
}

// The menu's widgets are made when it is first shown, not while the window is waited for; the
// marks set meanwhile are kept with the items.
void MakeMenu() {
    if (form.menu) return;
    form.menu = gtk_menu_new();
    gtk_menu_attach_to_widget(GTK_MENU(form.menu), form.window, nullptr);
    g_signal_connect(form.menu, "deactivate", G_CALLBACK(OnMenuDeactivate), nullptr);
    for (MenuItem& item : form.items) MakeItem(item);
}

// The kind of message a buttons value asks for, and the icon GTK no longer shows by itself.
GtkMessageType MessageType(unsigned buttons, const char*& icon) {
    switch (buttons & 0xF0) {
        case 0x10: icon = "dialog-error"; return GTK_MESSAGE_ERROR;
        case 0x20: icon = "dialog-question"; return GTK_MESSAGE_QUESTION;
        case 0x30: icon = "dialog-warning"; return GTK_MESSAGE_WARNING;
        case 0x40: icon = "dialog-information"; return GTK_MESSAGE_INFO;
        default: icon = nullptr; return GTK_MESSAGE_OTHER;
    }
}

// The caption bar and the task switcher show the icon file's 64-pixel image with alpha, given to the
// window manager as _NET_WM_ICON straight from the compiled-in file: no image loader and no icon
// pixmap, whose making would hold up the first paint. In the file an image with alpha is a device
// independent bitmap, bottom row first, each pixel blue, green, red, alpha: as a little-endian
// 32-bit word that is the property's 0xAARRGGBB.
void SetIcon() {
    const int SIDE = 64, HEADER = 40;
    auto word = [](std::size_t at, int bytes) {
        unsigned long value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | ICON_DATA[at + static_cast<std::size_t>(i)];
        return value;
    };
    if (ICON_SIZE < 6) return;
    const unsigned long count = word(4, 2);
    for (unsigned long i = 0; i < count && 6 + 16 * (i + 1) <= ICON_SIZE; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const unsigned long size = word(entry + 8, 4), offset = word(entry + 12, 4);
        const unsigned long pixels = static_cast<unsigned long>(SIDE) * SIDE * 4;
        if (ICON_DATA[entry] != SIDE || ICON_DATA[entry + 1] != SIDE || word(entry + 6, 2) != 32 ||
            offset > ICON_SIZE || size > ICON_SIZE - offset || size < HEADER + pixels || word(offset, 4) != HEADER)
            continue;
        std::vector<long> icon = {SIDE, SIDE};
        for (int y = SIDE - 1; y >= 0; --y)
            for (int x = 0; x < SIDE; ++x)
                icon.push_back(
                    static_cast<long>(word(offset + HEADER + (static_cast<std::size_t>(y) * SIDE + x) * 4, 4)));
        // Xlib takes 32-bit items in longs.
        XChangeProperty(XDisplayOf(), XWindowOf(), XInternAtom(XDisplayOf(), "_NET_WM_ICON", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(icon.data()), static_cast<int>(icon.size()));
        return;
    }
}

// 64-bit FNV-1a, to fold a path of any length into a short name.
unsigned long long Fold(const std::string& text) {
    unsigned long long hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// A folder of this user's that no other user may write into, so that no one else can take or
// hold the lock files in it; one the program made itself must be no link to elsewhere.
bool IsOwnFolder(const char* path, mode_t forbidden, bool followLink) {
    struct stat info;
    return (followLink ? stat(path, &info) : lstat(path, &info)) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid() && (info.st_mode & forbidden) == 0;
}

// XDG_RUNTIME_DIR when it names a folder of the user's; otherwise, as when it is unset or names a
// missing folder, a private folder in the temporary folder, made 0700 and checked to be the
// user's; failing that, one in the user's cache folder.
std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsOwnFolder(runtime, S_IWGRP | S_IWOTH, true)) return runtime;
    char name[32];
    std::snprintf(name, sizeof name, "lunoxa-%lu", static_cast<unsigned long>(getuid()));
    gchar* folders[] = {g_build_filename(g_get_tmp_dir(), name, nullptr),
                        g_build_filename(g_get_user_cache_dir(), "lunoxa", nullptr)};
    std::string chosen;
    for (gchar* folder : folders) {
        if (chosen.empty() && (mkdir(folder, 0700) == 0 || errno == EEXIST) && IsOwnFolder(folder, 077, false)) {
            chosen = folder;
        }
        g_free(folder);
    }
    return chosen;
}

// XDG_CONFIG_HOME when it is an absolute path that is a folder or not there yet; a relative
// value, which the XDG rules call invalid, or a plain file gives the default, ~/.config.
std::string ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    struct stat info;
    if (config && config[0] == '/' && (stat(config, &info) == 0 ? S_ISDIR(info.st_mode) : errno == ENOENT)) {
        return config;
    }
    gchar* folder = g_build_filename(g_get_home_dir(), ".config", nullptr);
    std::string path = folder;
    g_free(folder);
    return path;
}

}  // namespace

namespace platform {

void SetAppTitle(const std::string& title) { appTitle = title; }

// One copy per executable file and user: a lock on a file in the user's runtime folder named by
// the executable's real path. The system drops the lock when the process ends, a crash included.
bool PreviousInstance() {
    char name[64];
    std::snprintf(name, sizeof name, "lunoxa-%016llx.lock", Fold(ExecutablePath()));
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return false;  // no folder of the user's at all: nowhere to hold a lock
    gchar* path = g_build_filename(folder.c_str(), name, nullptr);
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    g_free(path);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return errno == EWOULDBLOCK;
    }
    lockFile = fd;  // held for the life of the process
    return false;
}

// A settings file beside the executable makes a portable folder; otherwise the settings live in
// the user's configuration folder.
std::string ExeFolder() {
    gchar* folder = g_path_get_dirname(ExecutablePath().c_str());
    std::string exeFolder = folder;
    g_free(folder);
    gchar* beside = g_build_filename(exeFolder.c_str(), (appTitle + ".ini").c_str(), nullptr);
    bool portable = g_file_test(beside, G_FILE_TEST_EXISTS);
    g_free(beside);
    if (portable) return exeFolder;
    gchar* config = g_build_filename(ConfigFolder().c_str(), "lunoxa", nullptr);
    std::string configFolder = config;
    g_free(config);
    return configFolder;
}

char PathSeparator() { return '/'; }

void ShowMessage(const std::string& text, const std::string& caption, unsigned buttons) {
    const char* icon = nullptr;
    GtkMessageType type = MessageType(buttons, icon);
    GtkWidget* dialog = gtk_message_dialog_new(form.window ? GTK_WINDOW(form.window) : nullptr, GTK_DIALOG_MODAL, type,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    if (icon) {
        GtkWidget* beside = gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(beside), image, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(beside), image, 0);
        gtk_widget_show(image);
    }
    gtk_window_set_title(GTK_WINDOW(dialog), (caption.empty() ? appTitle : caption).c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void LoadForm() {
    form.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_add_events(form.window, GDK_STRUCTURE_MASK);
    ChooseVisual();
    // The X window exists from here on: the handle, the frame's widths and the shape need it.
    gtk_widget_realize(form.window);
    gdk_window_add_filter(gtk_widget_get_window(form.window), OnClientEvent, nullptr);
    const bool asked = AskFrameExtents();
    SetIcon();
    form.area = gtk_drawing_area_new();
    gtk_widget_add_events(form.area, GDK_BUTTON_PRESS_MASK);
    gtk_container_add(GTK_CONTAINER(form.window), form.area);
    g_signal_connect(form.area, "draw", G_CALLBACK(OnDraw), nullptr);
    g_signal_connect(form.area, "size-allocate", G_CALLBACK(OnSizeAllocate), nullptr);
    g_signal_connect(form.area, "notify::scale-factor", G_CALLBACK(OnScaleChanged), nullptr);
    g_signal_connect(form.area, "button-press-event", G_CALLBACK(OnButtonPress), nullptr);
    g_signal_connect(form.window, "map-event", G_CALLBACK(OnMap), nullptr);
    g_signal_connect(form.window, "configure-event", G_CALLBACK(OnConfigure), nullptr);
    g_signal_connect(gtk_widget_get_screen(form.window), "composited-changed", G_CALLBACK(OnCompositedChanged),
                     nullptr);
    g_signal_connect(form.window, "delete-event", G_CALLBACK(OnDelete), nullptr);
    g_signal_connect(form.window, "destroy", G_CALLBACK(OnDestroy), nullptr);
    if (asked) AwaitFrameExtents();
    CatchSignals();
    form.events = true;
    Form1_Initialize();
    Form1_Load();
}

// Shown and activated, also when the opening sequence showed it already without activating it.
void ShowForm() {
    if (!form.window) return;
    gtk_window_set_focus_on_map(GTK_WINDOW(form.window), TRUE);
    gtk_widget_show_all(form.window);
    gtk_window_present(GTK_WINDOW(form.window));
    Form1_Resize();  // the first showing counts as a change of size
}

// Every way of closing comes here: the unload event runs once, then the window goes.
void UnloadForm() {
    if (!form.window) return;
    if (!form.unloaded) {
        form.unloaded = true;
        Form1_Unload();
    }
    if (form.window) gtk_widget_destroy(form.window);
}

void SetClientSize(double widthTwips, double heightTwips) {
    int width = ToLogical(ToPixels(widthTwips, TwipsPerPixelX()));
    int height = ToLogical(ToPixels(heightTwips, TwipsPerPixelY()));
    gtk_window_resize(GTK_WINDOW(form.window), width, height);
    ClientResized(width * Scale(), height * Scale());
}

// The caption as UTF-8 in the window's name properties, the EWMH ones and the ICCCM ones alike. GTK
// would convert a caption beyond Latin-1 to COMPOUND_TEXT for the ICCCM ones, which loads Xlib's
// locale files on the way to the first paint.
void SetCaption(const std::string& text) {
    Display* display = XDisplayOf();
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME", "WM_NAME", "WM_ICON_NAME"})
        XChangeProperty(display, XWindowOf(), XInternAtom(display, name, False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

void SetBackColor(std::uint32_t colour) {
    form.backColour = colour;
    form.clearPending = true;
    Repaint();
}

Geometry GetGeometry() {
    int x = 0, y = 0, width = 0, height = 0;
    Frame(x, y, width, height);
    double tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
    return {x * tx, y * ty, width * tx, height * ty};
}

}  // namespace platform

namespace {

// Before the window is shown a place goes into its hints; afterwards the X window is moved itself,
// since GTK drops a move to the place it last asked for, wherever the window is now, and would
// move only to every other device pixel at a scale of 2.
void MoveFrame(int x, int y) {
    form.left = x;
    form.top = y;
    form.placed = true;
    if (!form.mapped) {
        gtk_window_move(GTK_WINDOW(form.window), x / Scale(), y / Scale());
        RememberFrame();
        return;
    }
    // The place is the one set until the configure that follows (OnConfigure): no need to ask.
    XMoveWindow(XDisplayOf(), XWindowOf(), x, y);
    if (form.connectionLost) return;
    form.lastFrame.x = x;
    form.lastFrame.y = y;
    FrameSize(form.clientWidth, form.clientHeight, form.lastFrame.width, form.lastFrame.height);
}

// The client area is the frame less the window manager's borders, in whole logical pixels; the
// frame asked for is kept while the client has the size it gave.
void SizeFrame(int width, int height) {
    int clientWidth = ToLogical(width - form.extents.left - form.extents.right);
    int clientHeight = ToLogical(height - form.extents.top - form.extents.bottom);
    gtk_window_resize(GTK_WINDOW(form.window), clientWidth, clientHeight);
    form.askedWidth = width;
    form.askedHeight = height;
    form.askedClientWidth = clientWidth * Scale();
    form.askedClientHeight = clientHeight * Scale();
    ClientResized(clientWidth * Scale(), clientHeight * Scale());
    RememberFrame();
}

}  // namespace

namespace platform {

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
    return 1440.0 / ((dpi > 0 ? dpi : 96) * Scale());
}

double TwipsPerPixelY() { return TwipsPerPixelX(); }

void GetClientSize(int& width, int& height) {
    width = form.clientWidth;
    height = form.clientHeight;
}

NativeHandle WindowHandle() {
    return form.window && gtk_widget_get_realized(form.window) ? static_cast<NativeHandle>(XWindowOf()) : 0;
}

void SetBackBuffer(bool on) { form.backBuffer = on; }

void Clear() {
    form.clearPending = true;
    Repaint();
}

// Both ways of drawing paint the buffer the window is drawn from.
bool StretchPaint(const Picture* picture, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
    if (!form.buffer || !picture) return false;
    if (form.clearPending) FillBuffer();
    cairo_t* cr = cairo_create(form.buffer);
    bool painted = PaintPicture(cr, picture, dx, dy, dw, dh, sx, sy, sw, sh);
    cairo_destroy(cr);
    Repaint();
    return painted;
}

void AddMenuItem(int id, const std::string& caption, bool marked) {
    form.items.push_back({id, caption, marked, false, nullptr, 0});
    if (form.menu) MakeItem(form.items.back());
}

// Opened at the pointer by the press that asked for it; runs a loop of its own until the menu
// closes, then delivers the chosen item, if any.
void PopupMenu() {
    if (!form.window) return;
    MakeMenu();
    form.chosen = 0;
    GdkEvent* trigger = gtk_get_current_event();
    gtk_menu_popup_at_pointer(GTK_MENU(form.menu), trigger);
    if (trigger) gdk_event_free(trigger);
    if (!gtk_widget_get_visible(form.menu)) return;
    form.popupLoop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(form.popupLoop);
    g_main_loop_unref(form.popupLoop);
    form.popupLoop = nullptr;
    int id = form.chosen;
    form.chosen = 0;
    if (id != 0 && form.window) Form1_MenuClick(id);
}

// Setting a check mark emits the item's activate signal; from code it must not choose the item.
void SetChecked(int id, bool on) {
    MenuItem* item = FindItem(id);
    if (!item || !item->marked) return;
    item->checked = on;
    if (!item->widget) return;
    g_signal_handler_block(item->widget, item->handler);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item->widget), on);
    g_signal_handler_unblock(item->widget, item->handler);
}

bool IsChecked(int id) {
    MenuItem* item = FindItem(id);
    return item && item->marked && item->checked;
}

// The extended style word is kept here; of its bits only the layered one means anything on X:
// without it the window has neither colour key nor opacity.
long GetWindowLongA(NativeHandle window, int index) {
    return window == WindowHandle() && index == GWL_EXSTYLE ? form.exStyle : 0;
}

long SetWindowLongA(NativeHandle window, int index, long value) {
    if (window != WindowHandle() || index != GWL_EXSTYLE || !form.window) return 0;
    long old = form.exStyle;
    form.exStyle = value;
    if (!(value & WS_EX_LAYERED)) {
        form.keyed = false;
        ApplyOpacity(1);
        Repaint();
    }
    return old;
}

// The colour key becomes the window's shape, the alpha its opacity: the window manager's
// compositor blends it, and without one the window stays opaque.
bool SetLayeredWindowAttributes(NativeHandle window, std::uint32_t key, unsigned alpha, std::uint32_t flags) {
    if (window != WindowHandle() || !form.window || !(form.exStyle & WS_EX_LAYERED)) return false;
    form.keyed = (flags & LWA_COLORKEY) != 0;
    form.key = key & 0xFFFFFF;
    Repaint();
    ApplyOpacity((flags & LWA_ALPHA) ? std::min(alpha, 255u) / 255.0 : 1.0);
    ShapeLater();
    return true;
}

// Into or out of the band above ordinary windows, at the frame given; shown without activating.
bool SetWindowPos(NativeHandle window, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags) {
    if (window != WindowHandle() || !form.window) return false;
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)
        gtk_window_set_keep_above(GTK_WINDOW(form.window), insertAfter == HWND_TOPMOST);
    int fx = 0, fy = 0, fw = 0, fh = 0;
    Frame(fx, fy, fw, fh);
    if (x != fx || y != fy) MoveFrame(x, y);
    if (cx != fw || cy != fh) SizeFrame(cx, cy);
    if ((flags & SWP_SHOWWINDOW) && !gtk_widget_get_visible(form.window)) {
        gtk_window_set_focus_on_map(GTK_WINDOW(form.window), !(flags & SWP_NOACTIVATE));
        gtk_widget_show_all(form.window);
    }
    return true;
}

unsigned long GetPrivateProfileStringA(const char* section, const char* key, const char* fallback, char* buffer,
                                       unsigned long size, const char* file) {
    return profile::GetString(section, key, fallback, buffer, size, file);
}

// The configuration folder is made at the first write.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    gchar* folder = g_path_get_dirname(file);
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    return profile::WriteString(section, key, value, file);
}

// The program's text is UTF-8, and so is the ANSI code page here. File names are bytes and pass
// unchanged; text read from the file that is no UTF-8 gets replacement characters, as Windows'
// own conversion does.
bool ToAnsi(const std::string& text, std::string& ansi, unsigned long&) {
    ansi = text;
    return true;
}

bool FromAnsi(const std::string& ansi, std::string& text, unsigned long&) {
    text.clear();
    // Null bytes are kept as they are: GLib would replace them too.
    for (size_t start = 0; start <= ansi.size();) {
        size_t end = std::min(ansi.find('\0', start), ansi.size());
        gchar* valid = g_utf8_make_valid(ansi.data() + start, static_cast<gssize>(end - start));
        text += valid;
        g_free(valid);
        if (end < ansi.size()) text += '\0';
        start = end + 1;
    }
    return true;
}

// The system's own words in the user's language; the one Windows code the program names is
// lack of memory.
std::string ErrorText(unsigned long error) {
    return g_strerror(error == ERROR_OUT_OF_MEMORY ? ENOMEM : static_cast<int>(error));
}

std::string DecimalSeparator() {
    locale_t user = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!user) return ".";
    std::string separator = nl_langinfo_l(RADIXCHAR, user);
    const char* codeset = nl_langinfo_l(CODESET, user);
    gchar* utf8 = g_convert(separator.c_str(), -1, "UTF-8", codeset, nullptr, nullptr, nullptr);
    freelocale(user);
    if (utf8) separator = utf8;
    g_free(utf8);
    return separator.empty() ? "." : separator;
}

}  // namespace platform

// GDK's X11 backend, also on a Wayland session (through XWayland): placing a window and keeping
// it above work only there. The program reads no command line. It draws nothing with OpenGL, so GDK
// is told not to probe the screen's GL visuals, which loads the system's GL driver (with Mesa's
// software renderer some 50 MB of LLVM) into every GTK program that does not say so.
int main() {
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
    if (form.window) gtk_main();
    return 0;
}
