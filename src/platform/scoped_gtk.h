// Paired calls of GLib, cairo, GDK and Xlib in small scoped types, so that no early return forgets
// the second half: memory from g_malloc or Xlib, a cairo context, a pixmap, GDK's error trap.
#ifndef LUNOXA_SCOPED_GTK_H
#define LUNOXA_SCOPED_GTK_H

#include <X11/Xlib.h>
#include <cairo.h>
#include <gdk/gdkx.h>
#include <glib.h>

// A string or block from GLib, given back with g_free.
struct GText {
    gchar* text;
    explicit GText(gchar* owned) : text(owned) {}
    ~GText() { g_free(text); }
    GText(const GText&) = delete;
    GText& operator=(const GText&) = delete;
};

// Data Xlib allocated for the caller (a property's value, a window's children), given back with XFree.
template <typename T>
struct XData {
    T* data = nullptr;
    XData() = default;
    ~XData() {
        if (data) XFree(data);
    }
    XData(const XData&) = delete;
    XData& operator=(const XData&) = delete;
};

// A drawing context on a surface, destroyed with the scope.
struct Cairo {
    cairo_t* cr;
    explicit Cairo(cairo_surface_t* surface) : cr(cairo_create(surface)) {}
    ~Cairo() { cairo_destroy(cr); }
    Cairo(const Cairo&) = delete;
    Cairo& operator=(const Cairo&) = delete;
};

// A pixmap of the server's, freed with the scope.
struct ScopedPixmap {
    Display* display;
    Pixmap pixmap;
    ScopedPixmap(Display* server, Pixmap owned) : display(server), pixmap(owned) {}
    ~ScopedPixmap() {
        if (pixmap) XFreePixmap(display, pixmap);
    }
    ScopedPixmap(const ScopedPixmap&) = delete;
    ScopedPixmap& operator=(const ScopedPixmap&) = delete;
};

// Errors of the requests made in its scope are dropped: they concern another program's window (the
// window manager's frame), which may be gone by now.
struct ErrorTrap {
    ErrorTrap() { gdk_x11_display_error_trap_push(gdk_display_get_default()); }
    ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default()); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
};

#endif
