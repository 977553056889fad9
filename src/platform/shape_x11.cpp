// The colour key's holes as X shapes: the mask from the painted client area, the bounding shape or,
// where the holes are alpha pixels, the input shape, and the frame's input shape where the window
// manager takes none from the client (mutter, marco) or takes it without its title bar (openbox).
// X11 only: a Wayland-native backend would replace this file.
#include <X11/extensions/shape.h>

#include <cstring>
#include <vector>

#include "platform/form_gtk.h"
#include "platform/scoped_gtk.h"

namespace {

struct ShapeOwn {
    bool shaped = false;       // the bounding shape has holes
    bool inputShaped = false;  // the input shape has holes of its own
    Window holesFrame = 0;     // the frame whose input shape has the client's holes cut into it (ShapeFrameInput)
    XRectangle frameArea = {};  // the frame's size and the client's place in its parent when the holes were cut
    XRectangle clientArea = {};
    bool cutFromCorner = false;  // that input shape holds the frame's top strip, so begins at its corner
    guint shapeSource = 0;
    gint64 shapeReadyAt = 0;  // no new shape before this time, so that the server serves others
    // A ragged shape (RaggedShape): the size it was made for, a plain rectangle standing in for it
    // while the size changes, the wait for quiet, and the empty shape sent before it, whose copy
    // onto the frame is awaited.
    int raggedWidth = 0;
    int raggedHeight = 0;
    bool plain = false;
    guint quietSource = 0;
    bool emptied = false;
    guint copySource = 0;
    Window plateEmptied = 0;  // the frame whose window beneath the client has been given an empty shape
    // The client's X window as last configured (0 until then), and the size of the bounding mask
    // last set when the window did not have that size yet (0 for none).
    int windowWidth = 0;
    int windowHeight = 0;
    int aheadWidth = 0;
    int aheadHeight = 0;
};
ShapeOwn own;

// A bounding shape of more runs of kept pixels than this keeps the X server busy for long at each
// change (RaggedShape); the time a size keeps before such a shape follows it; and the longest wait
// for the window manager to copy the empty shape onto its frame.
const long RAGGED_RUNS = 4000;
const guint QUIET_MS = 80;
const guint COPY_MS = 100;

gboolean ApplyShape(gpointer);

// The shape of the client area as a 1-bit mask, bit set where a pixel stays and clear where it is
// of the key colour (0xRRGGBB), rows of (width + 7) / 8 bytes, lowest bit leftmost, as X bitmaps
// are read from memory.
std::vector<char> ShapeMask(cairo_surface_t* surface, std::uint32_t key, long& runs) {
    runs = 0;
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int line = (width + 7) / 8;
    std::vector<char> bits(static_cast<size_t>(line) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        char* out = bits.data() + static_cast<size_t>(y) * static_cast<size_t>(line);
        bool kept = false;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, row + x * 4, 4);
            const bool keep = (pixel & 0xFFFFFF) != key;
            if (keep) out[x >> 3] = static_cast<char>(out[x >> 3] | (1 << (x & 7)));
            runs += keep && !kept;
            kept = keep;
        }
    }
    return bits;
}

void SetShape(int kind, Pixmap mask) { XShapeCombineMask(XDisplayOf(), XWindowOf(), kind, 0, 0, mask, ShapeSet); }

// The bounding mask for a client of this size. The program sizes its buffer, and so the mask, as
// soon as it asks for a size, and GTK resizes the X window only at its next frame: a window manager
// that copies the client's shape onto its frame (fluxbox) may then build the frame's shape for the
// old size and keep it after the resize, its handle and grips outside it, where presses fall through
// to the window beneath. Such a mask is set again once the window has its size (ShapeFrameEvent).
void SetBoundingMask(Pixmap mask, int width, int height) {
    SetShape(ShapeBounding, mask);
    const bool ahead = own.windowWidth > 0 && (width != own.windowWidth || height != own.windowHeight);
    own.aheadWidth = ahead ? width : 0;
    own.aheadHeight = ahead ? height : 0;
}

// The mask from the painted client area: every pixel of the key colour is a hole, every other
// pixel stays. A mask has no limit on its complexity, unlike a list of rectangles sent in one
// request.
Pixmap KeyMask(long& runs) {
    cairo_surface_flush(buffer.buffer);
    const int width = cairo_image_surface_get_width(buffer.buffer),
              height = cairo_image_surface_get_height(buffer.buffer);
    std::vector<char> bits = ShapeMask(buffer.buffer, BufferKey(), runs);
    return XCreateBitmapFromData(XDisplayOf(), XWindowOf(), bits.data(), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height));
}

// The client's area in the frame's coordinates: a frame may hold the client in a window of its own
// (IceWM's container), so its place in its parent is not its place in the frame.
bool AreaInFrame(const XRectangle& client, XRectangle& inFrame) {
    Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(XDisplayOf(), XWindowOf(), frame.window, 0, 0, &x, &y, &child)) return false;
    inFrame = {static_cast<short>(x), static_cast<short>(y), client.width, client.height};
    return true;
}

// The frame's area around the client: the strips above, below, left and right of it.
std::vector<XRectangle> AroundClient(const XRectangle& outer, const XRectangle& client) {
    const int right = client.x + client.width, bottom = client.y + client.height;
    const int strips[4][4] = {{0, 0, outer.width, client.y},
                              {0, bottom, outer.width, outer.height - bottom},
                              {0, client.y, client.x, client.height},
                              {right, client.y, outer.width - right, client.height}};
    std::vector<XRectangle> around;
    for (const auto& strip : strips)
        if (strip[2] > 0 && strip[3] > 0)
            around.push_back({static_cast<short>(strip[0]), static_cast<short>(strip[1]),
                              static_cast<unsigned short>(strip[2]), static_cast<unsigned short>(strip[3])});
    return around;
}

// Where the frame takes no input shape from the client (mutter, marco, IceWM, fluxbox), or takes it
// without its own parts (openbox), its input shape gets the client's holes: the frame's whole area,
// its invisible resize border too, less the client's area, and the client's input shape in its
// place. Such a shape does not follow the frame's size as the unshaped frame does: it is made anew
// whenever the frame or the client in it changes (FrameReconfigured), and whenever the window
// manager puts its own in its place (FrameInputReplaced). Without an input shape of the client's
// the frame is left unshaped again.
void ShapeFrameInput() {
    if (!frame.window || !form.window || form.connectionLost || !desktop.choices.frameInputShape) return;
    Display* display = XDisplayOf();
    ErrorTrap trap;
    XRectangle outer = {}, client = {}, inFrame = {};
    if (own.inputShaped && WindowArea(frame.window, outer) && WindowArea(XWindowOf(), client) &&
        AreaInFrame(client, inFrame)) {
        std::vector<XRectangle> around = AroundClient(outer, inFrame);
        XShapeCombineRectangles(display, frame.window, ShapeInput, 0, 0, around.data(),
                                static_cast<int>(around.size()), ShapeSet, Unsorted);
        XShapeCombineShape(display, frame.window, ShapeInput, inFrame.x, inFrame.y, XWindowOf(), ShapeInput,
                           ShapeUnion);
        own.holesFrame = frame.window;
        own.frameArea = outer;
        own.clientArea = client;
        own.cutFromCorner = inFrame.y > 0;
    } else if (own.holesFrame == frame.window) {
        XShapeCombineMask(display, frame.window, ShapeInput, 0, 0, None, ShapeSet);
        own.holesFrame = 0;
    }
}

// The frame resized, or the client moved in it (on maximizing), with no new shape of the client's:
// the frame's input shape is made anew.
void FrameReconfigured(const XEvent* event) {
    if (event->type != ConfigureNotify || event->xconfigure.send_event || !own.holesFrame ||
        own.holesFrame != frame.window)
        return;
    const XConfigureEvent& c = event->xconfigure;
    if ((c.window == frame.window && (c.width != own.frameArea.width || c.height != own.frameArea.height)) ||
        (c.window == XWindowOf() && (c.x != own.clientArea.x || c.y != own.clientArea.y ||
                                     c.width != own.clientArea.width || c.height != own.clientArea.height)))
        ShapeFrameInput();
}

// The window manager's own window of the client's size beneath the client in its frame (openbox
// keeps one) is clipped by the frame's shape as the client is, and at each change of the frame the
// server sorts the boxes of both copies of a ragged outline together, which takes it seconds. It
// lies hidden beneath the client: it is given an empty shape, once for each frame. The frame's
// children come bottom first; the search goes down from the client.
void EmptyPlate() {
    if (!frame.window || own.plateEmptied == frame.window) return;
    own.plateEmptied = frame.window;
    ErrorTrap trap;
    XRectangle client = {};
    Window root = 0, parent = 0;
    XData<Window> children;
    unsigned count = 0;
    if (!WindowArea(XWindowOf(), client) ||
        !XQueryTree(XDisplayOf(), frame.window, &root, &parent, &children.data, &count))
        return;
    unsigned at = 0;
    while (at < count && children.data[at] != XWindowOf()) ++at;
    if (at == count) return;  // the client lies deeper in the frame, among no windows of its size
    for (unsigned i = at; i-- > 0;) {
        XRectangle area = {};
        if (!WindowArea(children.data[i], area)) continue;
        if (area.x != client.x || area.y != client.y || area.width != client.width || area.height != client.height)
            continue;
        XShapeCombineRectangles(XDisplayOf(), children.data[i], ShapeBounding, 0, 0, nullptr, 0, ShapeSet, YXBanded);
        return;
    }
}

gboolean ShapeQuiet(gpointer) {
    own.quietSource = 0;
    ApplyShape(nullptr);
    return G_SOURCE_REMOVE;
}

// The window manager has not copied the empty shape onto its frame within the wait: the mask follows.
gboolean CopyAwaited(gpointer) {
    own.copySource = 0;
    ApplyShape(nullptr);
    return G_SOURCE_REMOVE;
}

void StopRagged() {
    if (own.quietSource) g_source_remove(own.quietSource);
    if (own.copySource) g_source_remove(own.copySource);
    own.quietSource = own.copySource = 0;
    own.plain = own.emptied = false;
    own.raggedWidth = own.raggedHeight = 0;
}

// A ragged bounding shape costs the X server seconds at each change, most of it painting what the
// change uncovers box by box, each box clipped by every box of the new outline. So while the size
// changes the window keeps a plain rectangle, which uncovers nothing, and a size kept for a moment
// gets the mask: first an empty shape, which uncovers the whole window at once, and once the window
// manager has copied that onto its frame (or has not within a short wait), the mask, which then
// uncovers nothing.
void RaggedShape(Pixmap mask, int width, int height) {
    EmptyPlate();
    const bool shown = own.shaped || own.plain || own.emptied;
    if (shown && (width != own.raggedWidth || height != own.raggedHeight)) {
        own.raggedWidth = width;
        own.raggedHeight = height;
        if (own.copySource) g_source_remove(own.copySource);
        own.copySource = 0;
        own.emptied = false;
        if (!own.plain) SetShape(ShapeBounding, None);
        own.plain = true;
        own.shaped = false;
        if (own.quietSource) g_source_remove(own.quietSource);
        own.quietSource = g_timeout_add(QUIET_MS, ShapeQuiet, nullptr);
        return;
    }
    own.raggedWidth = width;
    own.raggedHeight = height;
    if (own.quietSource) return;
    if (!own.emptied) {
        XShapeCombineRectangles(XDisplayOf(), XWindowOf(), ShapeBounding, 0, 0, nullptr, 0, ShapeSet, YXBanded);
        own.emptied = true;
        own.plain = false;
        if (frame.window) {
            own.copySource = g_timeout_add(COPY_MS, CopyAwaited, nullptr);
            return;
        }
    }
    if (own.copySource) return;
    SetBoundingMask(mask, width, height);
    own.emptied = false;
    own.shaped = true;
}

int ShapeEventBase() {
    int events = 0, errors = 0;
    return XShapeQueryExtension(XDisplayOf(), &events, &errors) ? events : -1;
}

// The event as a new shape of the frame's of that kind (ShapeBounding, ShapeInput); null for any other.
const XShapeEvent* FrameShapeEvent(const XEvent* event, int kind) {
    const XShapeEvent* shape = reinterpret_cast<const XShapeEvent*>(event);
    return event->type == ShapeEventBase() + ShapeNotify && shape->window == frame.window && shape->kind == kind
               ? shape
               : nullptr;
}

// openbox copies the client's input shape onto its frame at each new shape of the client's and each
// resize, without its title bar and handle, which would then let clicks through to the window
// beneath and no longer drag or resize the window. Its copy lies wholly within the client's place,
// below the frame's top strip: a frame's input shape that no longer begins at its corner, where the
// holes cut into it did, is the manager's, and the holes are cut again.
void FrameInputReplaced(const XEvent* event) {
    if (!own.holesFrame || own.holesFrame != frame.window || !own.cutFromCorner) return;
    const XShapeEvent* shape = FrameShapeEvent(event, ShapeInput);
    if (shape && (!shape->shaped || shape->x > 0 || shape->y > 0)) ShapeFrameInput();
}

// The shapes from the painted client area. In shape mode the input shape stays whole: the window
// manager copies it onto its frame, which would then let clicks through and could no longer be
// dragged; holes in the bounding shape let clicks through already. In alpha mode the input shape
// alone lets clicks through the holes. Either is set once the window is mapped: a window manager
// that finds a bounding shape when it takes the window on may give it no frame (IceWM at times),
// and xfwm4 copies the input shape into its frame only when it changes afterwards.
gboolean ApplyShape(gpointer) {
    own.shapeSource = 0;
    if (!form.window || !gtk_widget_get_realized(form.window) || form.connectionLost) return G_SOURCE_REMOVE;
    Display* display = XDisplayOf();
    const bool alpha = AlphaKey();
    if (!form.keyed || !buffer.buffer) {
        if (own.shaped || own.plain || own.emptied) SetShape(ShapeBounding, None);
        StopRagged();
        if (own.inputShaped) SetShape(ShapeInput, None);
        own.shaped = own.inputShaped = false;
        ShapeFrameInput();
        return G_SOURCE_REMOVE;
    }
    if (buffer.clearPending) FillBuffer();
    if (!form.mapped) return G_SOURCE_REMOVE;
    // The frame is watched for its new shape and size (a ragged shape, the frame's input shape) from the first.
    if (!frame.sought) TrackFrameWindow();
    long runs = 0;
    ScopedPixmap mask(display, KeyMask(runs));
    if (!mask.pixmap) return G_SOURCE_REMOVE;
    const int width = cairo_image_surface_get_width(buffer.buffer),
              height = cairo_image_surface_get_height(buffer.buffer);
    if (alpha) {
        if (own.shaped || own.plain || own.emptied) SetShape(ShapeBounding, None);
        StopRagged();
        SetShape(ShapeInput, mask.pixmap);
        own.shaped = false;
    } else {
        if (own.inputShaped) SetShape(ShapeInput, None);
        if (runs > RAGGED_RUNS) {
            RaggedShape(mask.pixmap, width, height);
        } else {
            StopRagged();
            SetBoundingMask(mask.pixmap, width, height);
            own.shaped = true;
        }
    }
    own.inputShaped = alpha;
    ShapeFrameInput();
    // A ragged shape keeps the server busy for a long time, and every other client waits with it,
    // the window manager too. So the program waits for the server to finish, then leaves it free
    // for as long again: the sizes a drag makes meanwhile arrive, and only the newest gets a shape.
    gint64 start = g_get_monotonic_time();
    XSync(display, False);
    gint64 end = g_get_monotonic_time();
    own.shapeReadyAt = end + (end - start);
    return G_SOURCE_REMOVE;
}

}  // namespace

// Shapes are made after the redraws that are due, and several redraws make one shape.
void ShapeLater() {
    if (own.shapeSource) return;
    gint64 wait = own.shapeReadyAt - g_get_monotonic_time();
    if (wait > 1000)
        own.shapeSource =
            g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(wait / 1000), ApplyShape, nullptr, nullptr);
    else
        own.shapeSource = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, ApplyShape, nullptr, nullptr);
}

// The frame has the empty shape a ragged mask waits for (RaggedShape), or a new input shape of it is
// due (FrameReconfigured, FrameInputReplaced); the client's X window has the size of a mask set ahead of
// it (SetBoundingMask).
void ShapeFrameEvent(const XEvent* event) {
    if (event->type == ConfigureNotify && event->xconfigure.window == XWindowOf()) {
        own.windowWidth = event->xconfigure.width;
        own.windowHeight = event->xconfigure.height;
        if (own.aheadWidth == own.windowWidth && own.aheadHeight == own.windowHeight && own.shaped) {
            own.aheadWidth = own.aheadHeight = 0;
            ShapeLater();
        }
    }
    if (own.emptied && own.copySource && FrameShapeEvent(event, ShapeBounding)) {
        g_source_remove(own.copySource);
        own.copySource = 0;
        ShapeLater();
    }
    FrameReconfigured(event);
    FrameInputReplaced(event);
}

// A new X window has no shapes; the next ones are made once it is mapped.
void ShapesRemade() {
    own.shaped = own.inputShaped = false;
    own.windowWidth = own.windowHeight = own.aheadWidth = own.aheadHeight = 0;
    StopRagged();
    own.plateEmptied = 0;
    own.holesFrame = 0;
}

void ShapesDestroyed() {
    if (own.shapeSource) g_source_remove(own.shapeSource);
    own.shapeSource = 0;
    StopRagged();
}
