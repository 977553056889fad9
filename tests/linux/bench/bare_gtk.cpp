// The benchmark's baseline: a bare GTK window at a given frame place whose client area is painted
// in one colour, or, given a picture, the picture stretched by nearest neighbour into a buffer and
// blitted, as the program does, but with nothing else.
#include <gtk/gtk.h>

#include <cstdlib>

namespace {

GdkPixbuf* picture = nullptr;
cairo_surface_t* buffer = nullptr;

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
        cairo_scale(b, static_cast<double>(width) / gdk_pixbuf_get_width(picture),
                    static_cast<double>(height) / gdk_pixbuf_get_height(picture));
        gdk_cairo_set_source_pixbuf(b, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(b), CAIRO_FILTER_NEAREST);
        cairo_paint(b);
        cairo_destroy(b);
    }
    cairo_set_source_surface(cr, buffer, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

}  // namespace

// Arguments: x y client-width client-height [picture]
int main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    if (argc < 5 || !gtk_init_check(nullptr, nullptr)) return 1;
    if (argc > 5) picture = gdk_pixbuf_new_from_file(argv[5], nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    GtkWidget* area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(area, "draw", G_CALLBACK(Draw), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[3]), std::atoi(argv[4]));
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
