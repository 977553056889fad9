// The back buffer the window is drawn from: an image of the client area in device pixels, its back
// colour, the pictures painted into it, and the window drawn from it (with the key colour
// transparent where the holes are alpha pixels).
#include <algorithm>

#include "platform/form_gtk.h"
#include "platform/picture_gtk.h"
#include "platform/platform.h"
#include "platform/scoped_gtk.h"

namespace {

struct BufferOwn {
    std::uint32_t backColour = 0x00FFFFFF;
    bool backBuffer = true;
    cairo_surface_t* keyedImage = nullptr;  // the buffer with the key colour transparent, for alpha mode
    bool keyedDirty = true;
};
BufferOwn own;
BufferState state;

void SetBackColour(cairo_t* cr) {
    cairo_set_source_rgb(cr, (own.backColour & 0xFF) / 255.0, ((own.backColour >> 8) & 0xFF) / 255.0,
                         ((own.backColour >> 16) & 0xFF) / 255.0);
}

// The back buffer is exactly the client area in device pixels; a new size gets a new one, filled
// before use.
void SizeBuffer(int width, int height) {
    if (width <= 0 || height <= 0) return;
    state.clientWidth = width;
    state.clientHeight = height;
    if (state.buffer && cairo_image_surface_get_width(state.buffer) == width &&
        cairo_image_surface_get_height(state.buffer) == height)
        return;
    FreeBuffer();
    state.buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(state.buffer) != CAIRO_STATUS_SUCCESS) FreeBuffer();
    state.clearPending = true;
}

// The buffer with every pixel of the key colour fully transparent, for drawing in alpha mode.
cairo_surface_t* KeyedSurface() {
    const int width = cairo_image_surface_get_width(state.buffer),
              height = cairo_image_surface_get_height(state.buffer);
    if (own.keyedImage && !own.keyedDirty && cairo_image_surface_get_width(own.keyedImage) == width &&
        cairo_image_surface_get_height(own.keyedImage) == height)
        return own.keyedImage;
    if (own.keyedImage) cairo_surface_destroy(own.keyedImage);
    own.keyedImage = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(state.buffer);
    cairo_surface_flush(own.keyedImage);
    const int from = cairo_image_surface_get_stride(state.buffer), to = cairo_image_surface_get_stride(own.keyedImage);
    const unsigned char* in = cairo_image_surface_get_data(state.buffer);
    unsigned char* out = cairo_image_surface_get_data(own.keyedImage);
    const std::uint32_t key = BufferKey();
    for (int y = 0; in && out && y < height; ++y) {
        const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(in + static_cast<size_t>(y) * from);
        std::uint32_t* keyedRow = reinterpret_cast<std::uint32_t*>(out + static_cast<size_t>(y) * to);
        for (int x = 0; x < width; ++x)
            keyedRow[x] = (row[x] & 0xFFFFFF) == key ? 0 : 0xFF000000u | (row[x] & 0xFFFFFF);
    }
    cairo_surface_mark_dirty(own.keyedImage);
    own.keyedDirty = false;
    return own.keyedImage;
}

}  // namespace

const BufferState& buffer = state;

void FillBuffer() {
    state.clearPending = false;
    own.keyedDirty = true;
    if (!state.buffer) return;
    Cairo fill(state.buffer);
    SetBackColour(fill.cr);
    cairo_paint(fill.cr);
}

void FreeBuffer() {
    if (state.buffer) cairo_surface_destroy(state.buffer);
    state.buffer = nullptr;
    if (own.keyedImage) cairo_surface_destroy(own.keyedImage);
    own.keyedImage = nullptr;
}

// A new client size, from the program or the window manager: a new buffer and the resize event.
void ClientResized(int width, int height) {
    if (width == state.clientWidth && height == state.clientHeight && state.buffer) return;
    SizeBuffer(width, height);
    if (form.events) Form1_Resize();
}

// The key colour in the buffer's own pixel order.
std::uint32_t BufferKey() { return ((form.key & 0xFF) << 16) | (form.key & 0xFF00) | ((form.key >> 16) & 0xFF); }

void DrawClient(cairo_t* cr) {
    if (state.buffer) {
        if (state.clearPending) FillBuffer();
        // GTK draws in logical pixels; one buffer pixel is one device pixel.
        const double scale = Scale();
        cairo_scale(cr, 1 / scale, 1 / scale);
        cairo_set_source_surface(cr, form.keyed && AlphaKey() ? KeyedSurface() : state.buffer, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    } else {
        SetBackColour(cr);
    }
    cairo_paint(cr);
}

void Repaint() {
    own.keyedDirty = true;
    if (form.area) gtk_widget_queue_draw(form.area);
    ShapeLater();
}

namespace platform {

void SetBackColor(std::uint32_t colour) {
    own.backColour = colour;
    state.clearPending = true;
    Repaint();
}

void GetClientSize(int& width, int& height) {
    width = state.clientWidth;
    height = state.clientHeight;
}

void SetBackBuffer(bool on) { own.backBuffer = on; }

void Clear() {
    state.clearPending = true;
    Repaint();
}

// Both ways of drawing paint the buffer the window is drawn from.
bool StretchPaint(const Picture* picture, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
    if (!state.buffer || !picture) return false;
    if (state.clearPending) FillBuffer();
    bool painted = false;
    {
        Cairo paint(state.buffer);
        painted = PaintPicture(paint.cr, picture, dx, dy, dw, dh, sx, sy, sw, sh);
    }
    Repaint();
    return painted;
}

}  // namespace platform
