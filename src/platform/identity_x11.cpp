// The window's caption and icon as the X properties the window manager shows them from. Made for
// X11: a Wayland-native backend would replace this file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/form_gtk.h"

// The icon file, compiled in by the build.
extern const unsigned char ICON_DATA[];
extern const std::size_t ICON_SIZE;

namespace {

std::string caption;  // kept for an X window made anew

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

// The caption as UTF-8 in the window's name properties, the EWMH ones and the ICCCM ones alike. GTK
// would convert a caption beyond Latin-1 to COMPOUND_TEXT for the ICCCM ones, which loads Xlib's
// locale files on the way to the first paint.
void SetTitle() {
    if (caption.empty()) return;
    Display* display = XDisplayOf();
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom names[] = {XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "_NET_WM_ICON_NAME", False),
                          XA_WM_NAME, XA_WM_ICON_NAME};
    for (Atom name : names)
        XChangeProperty(display, XWindowOf(), name, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(caption.data()),
                        static_cast<int>(caption.size()));
}

}  // namespace

void SetWindowCaption(const std::string& text) {
    caption = text;
    if (form.window && gtk_widget_get_realized(form.window)) SetTitle();
}

void NameWindow() {
    SetTitle();
    SetIcon();
}
