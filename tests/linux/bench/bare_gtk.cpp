// The benchmark's baseline: a bare GTK window at a given frame place whose client area is painted
// in one colour, or, given a picture, the work the program does done the plain way: the picture
// loaded by GdkPixbuf and held as one surface, stretched by nearest neighbour into a buffer the
// size of the client area and blitted, and, keyed, white cut out of the window's bounding shape
// with one 1-bit mask; half-transparent, the window's opacity the program's at Rate 50.
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

cairo_surface_t* picture = nullptr;
cairo_surface_t* buffer = nullptr;
bool keyed = false;

// Every pixel of the buffer that is not white stays in the window's shape.
void SetShape(GtkWidget* widget, int width, int height) {
    const int line = (width + 7) / 8, stride = cairo_image_surface_get_stride(buffer);
    const unsigned char* pixels = cairo_image_surface_get_data(buffer);
    std::vector<char> bits(static_cast<size_t>(line) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, pixels + static_cast<size_t>(y) * stride + x * 4, 4);
            if ((pixel & 0xFFFFFF) != 0xFFFFFF)
                bits[static_cast<size_t>(y) * line + x / 8] |= static_cast<char>(1 << (x % 8));
        }
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    Display* display = GDK_WINDOW_XDISPLAY(window);
    Pixmap mask = XCreateBitmapFromData(display, GDK_WINDOW_XID(window), bits.data(), static_cast<unsigned>(width),
                                        static_cast<unsigned>(height));
    XShapeCombineMask(display, GDK_WINDOW_XID(window), ShapeBounding, 0, 0, mask, ShapeSet);
    XFreePixmap(display, mask);
}

gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer) {
    int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    if (!picture) {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_paint(cr);
        return TRUE;
    }
    if (!buffer || cairo_image_surface_get_width(buffer) != width || cairo_image_surface_get_height(buffer) != height) {
        if (buffer) cairo_surface_destroy(buffer);
        buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* b = cairo_create(buffer);
        cairo_scale(b, static_cast<double>(width) / cairo_image_surface_get_width(picture),
                    static_cast<double>(height) / cairo_image_surface_get_height(picture));
        cairo_set_source_surface(b, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(b), CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(cairo_get_source(b), CAIRO_EXTEND_PAD);
        cairo_paint(b);
        cairo_destroy(b);
        cairo_surface_flush(buffer);
        if (keyed) SetShape(widget, width, height);
    }
    cairo_set_source_surface(cr, buffer, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

}  // namespace

// Arguments: x y client-width client-height [picture [key|half]]
int main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    // As the program does: GDK's probe of the screen's OpenGL visuals loads the GL driver, which
    // neither draws with.
    g_setenv("GDK_GL", "disable", FALSE);
    if (argc < 5 || !gtk_init_check(nullptr, nullptr)) return 1;
    if (argc > 5) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[5], nullptr);
        if (pixbuf) picture = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
        if (pixbuf) g_object_unref(pixbuf);
    }
    keyed = argc > 6 && std::strcmp(argv[6], "key") == 0;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    GtkWidget* area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(area, "draw", G_CALLBACK(Draw), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[3]), std::atoi(argv[4]));
    // GTK's widget opacity, set on a toplevel before it is shown, never reaches its X window: the
    // window's own opacity is set once it exists.
    gtk_widget_realize(window);
    if (argc > 6 && std::strcmp(argv[6], "half") == 0)
        gdk_window_set_opacity(gtk_widget_get_window(window), 128 / 255.0);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
