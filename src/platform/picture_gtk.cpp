// Pictures on Linux: any format the system's GdkPixbuf loaders read, turned upright by its EXIF
// orientation and composited over white into the program's surface, then stretched by nearest neighbour.
#include "platform/picture_gtk.h"
#include "platform/picture_bytes.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/file_posix.h"

namespace platform {
struct Picture {
    cairo_surface_t* surface;
    int width;
    int height;
};
}  // namespace platform

namespace {

std::vector<platform::Picture*> pictures;

// The largest picture taken: a gibibyte at four bytes a pixel. A header that claims more is
// refused before anything is allocated for it.
const long long MOST_PIXELS = 1LL << 28;
// A vector picture is drawn at most this large, its shape kept: an SVG filter holds several
// whole-size images while it draws, so only a small drawing keeps within the memory of a
// picture, the decoder's copy and a few mebibytes.
const long long MOST_VECTOR_PIXELS = 1LL << 20;
// The TIFF and SVG loaders keep the whole file before they say the picture's size: a file that has
// not said it by then is refused, so that memory never follows the file's size.
const long long MOST_UNSIZED_BYTES = 16LL << 20;

// What the loader says while it reads: the size it found, and how far down it has decoded.
struct Progress {
    std::vector<bool> rowsDone;  // in any order: some formats store the bottom row first
    bool sized = false;
    bool tooLarge = false;
};

// How a loader's alpha is to be read: GdkPixbuf's pixels are straight, but its TIFF loader hands on
// libtiff's, whose colour is already multiplied by alpha, whatever the file stores.
enum class Alpha { None, Straight, Premultiplied };

// What the file says besides its pixels: how to read their alpha, and the EXIF orientation of a JPEG
// as its first bytes give it, which GdkPixbuf's own reading leaves out when it is stored as a LONG.
struct Reading {
    Alpha alpha = Alpha::Straight;
    int orientation = 1;
};

// A vector picture of more than the most pixels, shrunk to fit them.
void FitVector(int& width, int& height) {
    const double pixels = 1.0 * width * height;
    if (pixels <= MOST_VECTOR_PIXELS) return;
    const double scale = std::sqrt(MOST_VECTOR_PIXELS / pixels);
    width = std::max(1, static_cast<int>(width * scale));
    height = std::max(1, static_cast<int>(height * scale));
}

// The loader allocates its picture right after this returns; for one too large, a size of zero is the
// hint to stop, so that refusing it costs nothing.
void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* progress = static_cast<Progress*>(data);
    progress->sized = true;
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    if (format && gdk_pixbuf_format_is_scalable(format) && width > 0 && height > 0) {
        int fitWidth = width, fitHeight = height;
        FitVector(fitWidth, fitHeight);
        if (fitWidth != width || fitHeight != height) gdk_pixbuf_loader_set_size(loader, fitWidth, fitHeight);
        width = fitWidth, height = fitHeight;
    }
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

// Whether the loader read the whole picture. Most loaders close happily on a file cut short and
// show the rows they got, so every row must have been reported. The GIF loader reports only the
// first frame's rectangle, which may cover part of the picture, but refuses to close while a
// frame is unfinished: its closing alone counts.
bool Finished(GdkPixbufLoader* loader, const Progress& progress) {
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    const bool framed = name && g_str_equal(name, "gif");
    g_free(name);
    return framed || std::find(progress.rowsDone.begin(), progress.rowsDone.end(), false) == progress.rowsDone.end();
}

// The part of an icon file that holds its largest image when that image is a PNG, which
// GdkPixbuf's icon loader passes over for its largest bitmap; false for any other file.
bool IconPng(int fd, off_t& from, long long& length) {
    unsigned char head[4096];
    const ssize_t got = pread(fd, head, sizeof head, 0);
    picture_bytes::IconImage largest;
    unsigned char signature[8];
    if (got <= 0 || !picture_bytes::LargestIcon(head, static_cast<size_t>(got), largest) ||
        pread(fd, signature, sizeof signature, largest.offset) != sizeof signature ||
        std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;
    from = largest.offset;
    length = largest.bytes;
    return true;
}

// Feeds the file to a loader in pieces. The loader picks its format from the first piece alone,
// so a file that is no picture is refused after one read, however large it is. Only a regular
// file is opened: a FIFO or a device would never end. An icon whose largest image is a PNG has that
// image alone fed to the PNG loader. A JPEG cut short inside its picture data is refused as other
// formats cut short are, though libjpeg would fill it with grey.
GdkPixbuf* Decode(const char* name, Reading& reading) {
    struct stat status = {};
    posix::Fd file = {posix::OpenRegularFile(name, O_RDONLY, status)};
    if (file.fd < 0) return nullptr;
    off_t from = 0;
    long long left = std::numeric_limits<long long>::max();
    const bool iconPng = IconPng(file.fd, from, left);
    if (iconPng && lseek(file.fd, from, SEEK_SET) != from) return nullptr;
    GdkPixbufLoader* loader = iconPng ? gdk_pixbuf_loader_new_with_type("png", nullptr) : gdk_pixbuf_loader_new();
    if (!loader) return nullptr;
    Progress progress;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &progress);
    g_signal_connect(loader, "area-updated", G_CALLBACK(OnAreaUpdated), &progress);
    std::vector<guchar> piece(64 * 1024);
    bool failed = false, jpeg = false;
    picture_bytes::JpegEnd jpegEnd;
    long long fed = 0;
    for (;;) {
        const size_t want = static_cast<size_t>(std::min<long long>(left - fed, static_cast<long long>(piece.size())));
        ssize_t got = want > 0 ? read(file.fd, piece.data(), want) : 0;
        if (got < 0) failed = true;
        if (got <= 0) break;
        if (fed == 0) {
            reading.orientation = picture_bytes::JpegOrientation(piece.data(), static_cast<size_t>(got));
            jpeg = picture_bytes::Sniff(piece.data(), static_cast<size_t>(got)) == picture_bytes::Kind::Jpeg;
        }
        if (jpeg) picture_bytes::FollowJpeg(jpegEnd, piece.data(), static_cast<size_t>(got));
        fed += got;
        if (!gdk_pixbuf_loader_write(loader, piece.data(), static_cast<gsize>(got), nullptr) || progress.tooLarge ||
            (!progress.sized && fed > MOST_UNSIZED_BYTES)) {
            failed = true;
            break;
        }
    }
    // A loader must always be closed; its complaint about an unfinished file is the failure.
    if (!gdk_pixbuf_loader_close(loader, nullptr) || progress.tooLarge || (jpeg && !jpegEnd.ended)) failed = true;
    GdkPixbuf* decoded = failed || !Finished(loader, progress) ? nullptr : gdk_pixbuf_loader_get_pixbuf(loader);
    if (decoded) g_object_ref(decoded);
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    gchar* formatName = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    reading.alpha = formatName && g_str_equal(formatName, "tiff") ? Alpha::Premultiplied : Alpha::Straight;
    g_free(formatName);
    g_object_unref(loader);
    return decoded;
}

// A pixel over white, as cairo's RGB24 holds it: the colour mixed with white by its alpha. A colour
// already multiplied by its alpha only has the white added, at most up to white.
std::uint32_t OverWhite(const guchar* p, Alpha alpha) {
    if (alpha == Alpha::None || p[3] == 255) return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    const unsigned a = p[3];
    if (alpha == Alpha::Premultiplied) {
        auto add = [a](unsigned c) { return std::min(255u, c + 255 - a); };
        return static_cast<std::uint32_t>(add(p[0])) << 16 | add(p[1]) << 8 | add(p[2]);
    }
    const unsigned white = 255 * (255 - a) + 127;
    return static_cast<std::uint32_t>((p[0] * a + white) / 255) << 16 | (p[1] * a + white) / 255 << 8 |
           (p[2] * a + white) / 255;
}

// Where the EXIF orientation puts the stored pixel (x, y) of a w x h picture on the upright one.
void Orient(int orientation, int w, int h, int x, int y, int& ux, int& uy) {
    switch (orientation) {
        case 2: ux = w - 1 - x, uy = y; break;
        case 3: ux = w - 1 - x, uy = h - 1 - y; break;
        case 4: ux = x, uy = h - 1 - y; break;
        case 5: ux = y, uy = x; break;
        case 6: ux = h - 1 - y, uy = x; break;
        case 7: ux = h - 1 - y, uy = w - 1 - x; break;
        case 8: ux = y, uy = w - 1 - x; break;
        default: ux = x, uy = y; break;
    }
}

cairo_user_data_key_t PIXBUF_KEY;
cairo_user_data_key_t PIXELS_KEY;

void ReleasePixbuf(void* pixbuf) { g_object_unref(pixbuf); }

// An opaque surface over pixels that the owner holds; the owner is released with the surface, or at
// once if there can be none.
cairo_surface_t* SurfaceOver(unsigned char* pixels, int width, int height, int stride, cairo_user_data_key_t* key,
                             void* owner, cairo_destroy_func_t release) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, key, owner, release) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        release(owner);
        return nullptr;
    }
    return surface;
}

// Pixels mapped from the system rather than taken from the heap: their pages cost nothing until
// written, and all go back when the surface does.
struct Mapped {
    void* start;
    size_t bytes;
};

void ReleaseMapped(void* data) {
    auto* mapped = static_cast<Mapped*>(data);
    munmap(mapped->start, mapped->bytes);
    delete mapped;
}

cairo_surface_t* MappedSurface(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    return SurfaceOver(static_cast<unsigned char*>(start), width, height, stride, &PIXELS_KEY, new Mapped{start, bytes},
                       ReleaseMapped);
}

// Gives the whole pages of [from, to) back to the system. The loader's rows are read once, so
// those already converted need no memory while the rest are: the picture is never held twice.
// The pages read as zeros if touched again, and the allocator keeps its own records outside them.
void GiveBack(const guchar* from, const guchar* to) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(to) / page * page;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

// The decoded picture as an opaque surface, never a second whole copy: a four-channel picture
// stored upright is converted where it lies and the surface keeps it; any other is converted
// into a new surface band by band, each band of the loader's rows given back once converted.
cairo_surface_t* ToSurface(GdkPixbuf* pixbuf, const Reading& reading) {
    Alpha alpha = reading.alpha;
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (!gdk_pixbuf_get_has_alpha(pixbuf)) alpha = Alpha::None;
    const gchar* option = gdk_pixbuf_get_option(pixbuf, "orientation");
    const int orientation = option ? std::atoi(option) : reading.orientation;
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3 || (alpha != Alpha::None && channels != 4)) {
        g_object_unref(pixbuf);
        return nullptr;
    }
    if (channels == 4 && orientation == 1 && stride == cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w)) {
        for (int y = 0; y < h; ++y) {
            guchar* row = pixels + static_cast<size_t>(y) * stride;
            for (int x = 0; x < w; ++x) {
                const std::uint32_t pixel = OverWhite(row + x * 4, alpha);
                std::memcpy(row + x * 4, &pixel, 4);
            }
        }
        return SurfaceOver(pixels, w, h, stride, &PIXBUF_KEY, pixbuf, ReleasePixbuf);
    }
    const bool turned = orientation >= 5 && orientation <= 8;
    cairo_surface_t* surface = MappedSurface(turned ? h : w, turned ? w : h);
    if (surface) {
        unsigned char* out = cairo_image_surface_get_data(surface);
        const int outStride = cairo_image_surface_get_stride(surface);
        const int BAND = 16;
        const guchar* given = pixels;
        for (int y = 0; y < h; ++y) {
            const guchar* row = pixels + static_cast<size_t>(y) * stride;
            // A stored row lies on a line of the upright picture: its first pixel's place and the
            // distance from each pixel to the next, in bytes.
            int ux = 0, uy = 0, nextX = 0, nextY = 0;
            Orient(orientation, w, h, 0, y, ux, uy);
            Orient(orientation, w, h, 1, y, nextX, nextY);
            const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(nextY - uy) * outStride + (nextX - ux) * 4;
            std::ptrdiff_t at = static_cast<std::ptrdiff_t>(uy) * outStride + ux * 4;
            for (int x = 0; x < w; ++x, at += step) {
                const std::uint32_t pixel = OverWhite(row + x * channels, alpha);
                std::memcpy(out + at, &pixel, 4);
            }
            if (y % BAND == BAND - 1) {
                GiveBack(given, row + w * channels);
                given = row + w * channels;
            }
        }
        cairo_surface_mark_dirty(surface);
    }
    g_object_unref(pixbuf);
    return surface;
}

}  // namespace

namespace platform {

Picture* LoadPicture(const std::string& name) {
    Reading reading;
    GdkPixbuf* pixbuf = Decode(name.c_str(), reading);
    cairo_surface_t* surface = pixbuf ? ToSurface(pixbuf, reading) : nullptr;
    if (!surface) return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    Picture* picture =
        new Picture{surface, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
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
