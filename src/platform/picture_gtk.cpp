// Pictures on Linux: any format the system's GdkPixbuf loaders read, turned upright by its EXIF
// orientation and composited over white, then stretched by nearest neighbour.
#include "platform/picture_gtk.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform {
struct Picture {
    cairo_surface_t* surface;
    int width;
    int height;
};
}  // namespace platform

namespace {

std::vector<platform::Picture*> pictures;

// A file descriptor closed on every path.
struct File {
    int fd;
    ~File() {
        if (fd >= 0) close(fd);
    }
};

// The largest picture taken: a gibibyte at four bytes a pixel. A header that claims more is
// refused before anything is allocated for it.
const long long MOST_PIXELS = 1LL << 28;

// What the loader says while it reads: the size it found, and how far down it has decoded.
struct Progress {
    std::vector<bool> rowsDone;  // in any order: some formats store the bottom row first
    bool tooLarge = false;
};

// The loader allocates its picture right after this returns; for one too large, a size of zero is the
// hint to stop, so that refusing it costs nothing.
void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* progress = static_cast<Progress*>(data);
    progress->tooLarge = 1LL * width * height > MOST_PIXELS;
    const size_t rows = static_cast<size_t>(std::max(height, 0));
    // Some loaders say the size again with every piece: the rows done so far stay done.
    if (progress->tooLarge)
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    else if (progress->rowsDone.size() != rows)
        progress->rowsDone.assign(rows, false);
}

void OnAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
    auto* progress = static_cast<Progress*>(data);
    const int end = std::min(y + height, static_cast<int>(progress->rowsDone.size()));
    for (int row = std::max(y, 0); row < end; ++row) progress->rowsDone[static_cast<size_t>(row)] = true;
}

// Feeds the file to a loader in pieces. The loader picks its format from the first piece alone,
// so a file that is no picture is refused after one read, however large it is. A file that ends
// before its last row is refused too, as some loaders would show the rows they got.
GdkPixbuf* Decode(const char* name) {
    // Opened without waiting: a FIFO would block the open until a writer came, and a device
    // would never end. Only a regular file is read, then with blocking reads again.
    File file = {open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return nullptr;
    struct stat info;
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(file.fd, F_SETFL, 0) != 0) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    Progress progress;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &progress);
    g_signal_connect(loader, "area-updated", G_CALLBACK(OnAreaUpdated), &progress);
    std::vector<guchar> piece(64 * 1024);
    bool failed = false;
    for (;;) {
        ssize_t got = read(file.fd, piece.data(), piece.size());
        if (got < 0) failed = true;
        if (got <= 0) break;
        if (!gdk_pixbuf_loader_write(loader, piece.data(), static_cast<gsize>(got), nullptr) || progress.tooLarge) {
            failed = true;
            break;
        }
    }
    // A loader must always be closed; its complaint about an unfinished file is the failure.
    if (!gdk_pixbuf_loader_close(loader, nullptr)) failed = true;
    if (std::find(progress.rowsDone.begin(), progress.rowsDone.end(), false) != progress.rowsDone.end()) failed = true;
    GdkPixbuf* decoded = failed ? nullptr : gdk_pixbuf_loader_get_pixbuf(loader);
    GdkPixbuf* upright = decoded ? gdk_pixbuf_apply_embedded_orientation(decoded) : nullptr;
    g_object_unref(loader);
    return upright;
}

}  // namespace

namespace platform {

Picture* LoadPicture(const std::string& name) {
    GdkPixbuf* pixbuf = Decode(name.c_str());
    if (!pixbuf) return nullptr;
    int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        g_object_unref(pixbuf);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    g_object_unref(pixbuf);
    cairo_surface_flush(surface);
    Picture* picture = new Picture{surface, width, height};
    pictures.push_back(picture);
    return picture;
}

void GetPictureSize(const Picture* picture, int& width, int& height) {
    width = picture ? picture->width : 0;
    height = picture ? picture->height : 0;
}

}  // namespace platform

bool PaintPicture(cairo_t* target, const platform::Picture* picture, int dx, int dy, int dw, int dh, int sx, int sy,
                  int sw, int sh) {
    if (!picture || dw == 0 || dh == 0 || sw == 0 || sh == 0) return false;
    cairo_save(target);
    cairo_rectangle(target, dw > 0 ? dx : dx + dw, dh > 0 ? dy : dy + dh, dw > 0 ? dw : -dw, dh > 0 ? dh : -dh);
    cairo_clip(target);
    cairo_translate(target, dx, dy);
    cairo_scale(target, static_cast<double>(dw) / sw, static_cast<double>(dh) / sh);
    cairo_set_source_surface(target, picture->surface, -sx, -sy);
    // Nearest never blends two pixels, and padding repeats the edge pixels: without it the first
    // or last row or column comes out transparent at some scales.
    cairo_pattern_t* pattern = cairo_get_source(target);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_operator(target, CAIRO_OPERATOR_SOURCE);
    cairo_paint(target);
    cairo_restore(target);
    return true;
}

void FreePictures() {
    for (platform::Picture* picture : pictures) {
        cairo_surface_destroy(picture->surface);
        delete picture;
    }
    pictures.clear();
}
