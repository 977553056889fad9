// Pictures as the screen shows them: every format file of the shared picture set against
// ImageMagick's decoding composited over white, a JPEG turned upright by its EXIF orientation,
// a small picture stretched to every device pixel of a large window, files that are no picture
// refused quietly, a large one after its first bytes, a GIF whose first frame is smaller than its
// screen, and the memory that large pictures may take.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"

using namespace lx;
namespace fs = std::filesystem;

namespace {

fs::path Pictures() {
    const char* folder = std::getenv("LUNOXA_PICTURES");
    return folder ? fs::path(folder) : fs::path();
}

// Opaque, so that the screen shows the decoded picture itself: half-transparent at Rate 100. The
// client area is width x height device pixels inside openbox's frame.
std::string Settings(const std::string& picture, int width, int height) {
    return "[Picture]\nFileName=" + picture + "\n[Window]\nLeft=1500\nTop=1500\nWidth=" + Twips(width + 2) +
           "\nHeight=" + Twips(height + 25) + "\nHalf=True\nRate=100\n";
}

struct Format {
    std::string name;
    int width, height, tolerance;
};

std::vector<Format> Formats() {
    std::vector<Format> formats;
    std::ifstream list(Pictures() / "formats.txt");
    Format f;
    while (list >> f.name >> f.width >> f.height >> f.tolerance) formats.push_back(f);
    return formats;
}

unsigned long OverWhite(const std::string& rgba, size_t i) {
    unsigned long pixel = 0;
    const unsigned a = static_cast<unsigned char>(rgba[i + 3]);
    for (int c = 0; c < 3; ++c) {
        const unsigned v = static_cast<unsigned char>(rgba[i + c]);
        pixel = pixel << 8 | ((v * a + 255 * (255 - a) + 127) / 255);
    }
    return pixel;
}

// The window shows the picture pixel for pixel, within the tolerance (one more for compositing).
void ExpectShown(const App& app, const std::string& reference, const Format& f) {
    Rect c = {};
    ASSERT_TRUE(WaitUntil([&] {
        c = ClientRect(app.client);
        return c.width == f.width && c.height == f.height;
    })) << f.name
        << " client " << c.width << "x" << c.height;
    int worst = 0;
    WaitUntil([&] {
        std::vector<unsigned long> shown = Pixels(c);
        worst = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            worst = std::max(worst, ColourDistance(shown[i], OverWhite(reference, i * 4)));
        return worst <= f.tolerance + 1;
    });
    EXPECT_LE(worst, f.tolerance + 1) << f.name;
    if (worst > f.tolerance + 1) SaveEvidence(f.name);
}

TEST(Picture, EveryFormatShowsAsImageMagickDecodesIt) {
    std::vector<Format> formats = Formats();
    ASSERT_FALSE(formats.empty()) << "no pictures in " << Pictures();
    for (const Format& f : formats) {
        App app;
        Prepare(app, Settings((Pictures() / f.name).string(), f.width, f.height));
        ASSERT_TRUE(Start(app)) << f.name;
        ExpectShown(app, ReadFile(Pictures() / (f.name + ".rgba")), f);
        kill(app.pid, SIGTERM);
        EXPECT_TRUE(Exited(app)) << f.name;
    }
}

// A JPEG with an EXIF block that gives the picture's orientation (1 to 8).
std::string WithOrientation(const std::string& jpeg, int orientation) {
    const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0,    0,  // APP1, 34 bytes
                                  'I',  'I',  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,           // TIFF, first IFD at 8
                                  0x01, 0x00,                                               // one entry
                                  0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
                                  static_cast<unsigned char>(orientation), 0x00, 0x00, 0x00,  // the orientation
                                  0x00, 0x00, 0x00, 0x00};                                    // no next IFD
    return jpeg.substr(0, 2) + std::string(reinterpret_cast<const char*>(exif), sizeof exif) + jpeg.substr(2);
}

// Every orientation against ImageMagick turning the stored picture the same way: mirrored,
// turned, and both; the stored 160 x 96 picture stands 96 x 160 when turned by a quarter.
TEST(Picture, ExifOrientationIsApplied) {
    const struct {
        int orientation;
        const char* turn;
        bool quarter;
    } cases[] = {{2, "-flop", false},      {3, "-rotate 180", false}, {4, "-flip", false},      {5, "-transpose", true},
                 {6, "-rotate 90", true}, {7, "-transverse", true},   {8, "-rotate 270", true}};
    const fs::path source = Pictures() / "jpeg-baseline.jpg";
    for (const auto& c : cases) {
        App app;
        Prepare(app, "");
        const fs::path turned = app.folder / "turned.jpg", reference = app.folder / "turned.rgba";
        WriteFile(turned, WithOrientation(ReadFile(source), c.orientation));
        const std::string rotate = "/usr/bin/convert '" + source.string() + "' " + c.turn + " -depth 8 'rgba:" +
                                   reference.string() + "'";
        ASSERT_EQ(std::system(rotate.c_str()), 0);
        const Format f = {"orientation " + std::to_string(c.orientation), c.quarter ? 96 : 160, c.quarter ? 160 : 96,
                          4};
        WriteFile(app.Ini(), Settings(turned.string(), f.width, f.height));
        ASSERT_TRUE(Start(app)) << f.name;
        ExpectShown(app, ReadFile(reference), f);
        kill(app.pid, SIGTERM);
        EXPECT_TRUE(Exited(app)) << f.name;
    }
}

// A picture of 8 x 4 pixels over a frame of 6000 x 4500 twips: every device pixel of the client
// area shows the picture pixel nearest to it, so the picture is as crisp at a window scale of 2
// as at 1, and fills the whole client area.
TEST(Picture, EveryDevicePixelShowsItsNearestPicturePixel) {
    App app;
    Prepare(app, "");
    const fs::path picture = app.folder / "fixture.ppm";
    WritePpm(picture, FIXTURE_WIDTH, FIXTURE_HEIGHT, FixturePixel);
    WriteFile(app.Ini(), "[Picture]\nFileName=" + picture.string() +
                             "\n[Window]\nLeft=1500\nTop=1500\nWidth=6000\nHeight=4500\nHalf=True\nRate=100\n");
    ASSERT_TRUE(Start(app));
    // The frame is 400 x 300 pixels at 96 dots per inch, less openbox's 2 and 25.
    const int s = Scale();
    // The pixels are read whatever the size, since a wrong size may hide a wrong stretch.
    Rect c = {};
    EXPECT_TRUE(WaitUntil([&] {
        c = ClientRect(app.client);
        return c.width == 400 * s - 2 && std::abs(c.height - (300 * s - 25)) < s;
    })) << c.width
        << "x" << c.height;
    long wrong = 0;
    WaitUntil([&] { return (wrong = StretchErrors(c)) == 0; });
    EXPECT_EQ(wrong, 0) << "in " << c.width << "x" << c.height;
    if (wrong) SaveEvidence("stretch");
    kill(app.pid, SIGTERM);
    EXPECT_TRUE(Exited(app));
}

bool AllWhite(const App& app) {
    std::vector<unsigned long> shown = Pixels(ClientRect(app.client));
    return !shown.empty() && std::all_of(shown.begin(), shown.end(), [](unsigned long p) { return p == 0xFFFFFF; });
}

// Broken and empty files (a JPEG cut short too, whose missing rows libjpeg would fill with grey), a
// PNG failing its checksum, and headers that claim 20000 and 30000 pixels square or a progressive
// JPEG of 22500 x 33300, leave the window white and the program running, as on Windows.
TEST(Picture, BrokenFilesShowNothing) {
    for (const char* name : {"broken-truncated.png", "broken-text.png", "broken-empty.png", "broken-strips.tif",
                             "broken-large.png", "broken-huge.png", "broken-truncated.bmp", "broken-checksum.png", "broken-truncated.jpg",
                             "broken-giant-progressive.jpg"}) {
        App app;
        Prepare(app, Settings((Pictures() / name).string(), 160, 96));
        ASSERT_TRUE(Start(app)) << name;
        bool white = WaitUntil([&] { return AllWhite(app); });
        EXPECT_TRUE(white) << name;
        if (!white) SaveEvidence(name);
        kill(app.pid, SIGTERM);
        EXPECT_TRUE(Exited(app)) << name;
    }
}

// A file that is no picture is refused after its first bytes: fed through a pipe that never
// ends, it would keep a program that read on from ever opening its window.
TEST(Picture, NoPictureIsRefusedAfterItsFirstBytes) {
    App app;
    Prepare(app, "");
    const fs::path pipe = app.folder / "endless.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        int fd = open(pipe.c_str(), O_WRONLY);
        std::string noise(65536, '\0');
        unsigned state = 12345;
        for (char& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
        while (fd >= 0 && write(fd, noise.data(), noise.size()) > 0) {
        }
        if (fd >= 0) close(fd);
    });
    WriteFile(app.Ini(), Settings(pipe.string(), 160, 96));
    bool opened = Start(app);
    EXPECT_TRUE(opened);
    if (opened) {
        EXPECT_TRUE(WaitUntil([&] { return AllWhite(app); }));
    }
    kill(app.pid, SIGTERM);
    EXPECT_TRUE(Exited(app));
    // The program is gone, so a writer still waiting ends on the broken pipe.
    int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    writer.join();
}

// The peak of the program showing a small picture: what it takes, its loader's code included,
// before any large one.
long long BasePeak(const fs::path& picture) {
    App app;
    Prepare(app, Settings(picture.string(), 160, 96));
    EXPECT_TRUE(Start(app));
    EXPECT_TRUE(WaitUntil([&] { return !AllWhite(app); }));
    const long long peak = PeakBytes(app.pid);
    kill(app.pid, SIGTERM);
    EXPECT_TRUE(Exited(app));
    return peak;
}

// A 160 x 96 JPEG whose frame header claims the given size: libjpeg decodes the few rows there
// are and fills the rest with grey.
std::string JpegClaiming(int width, int height) {
    std::string jpeg = ReadFile(Pictures() / "jpeg-baseline.jpg");
    for (size_t i = 2; i + 9 < jpeg.size();
         i += 2 + (static_cast<unsigned char>(jpeg[i + 2]) << 8 | static_cast<unsigned char>(jpeg[i + 3]))) {
        if (static_cast<unsigned char>(jpeg[i + 1]) != 0xC0) continue;
        jpeg[i + 5] = static_cast<char>(height >> 8), jpeg[i + 6] = static_cast<char>(height);
        jpeg[i + 7] = static_cast<char>(width >> 8), jpeg[i + 8] = static_cast<char>(width);
        return jpeg;
    }
    return "";
}

std::string BlurSvg(int side) {
    const std::string s = std::to_string(side);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s +
           "\"><filter id=\"b\"><feGaussianBlur stdDeviation=\"5\"/></filter><rect width=\"" + s + "\" height=\"" + s +
           "\" fill=\"red\" filter=\"url(#b)\"/></svg>";
}

struct Large {
    std::string name;
    std::string small;  // a small picture of the same format
    int width, height;  // the picture as decoded
    int decoderBytes;   // bytes a pixel held besides the picture
};

// Pictures small on disk and large in memory: a JPEG whose header claims 8000 x 8000, an all-black
// one-bit PNG of 8000 x 8000 (a few kilobytes) and a blurred SVG of 4000 x 4000. The peak may be
// the picture at four bytes a pixel and 16 MiB beyond what the program takes for a small picture
// of the same format: the loader's rows are given back as they are converted, so the JPEG and the
// PNG are never held twice. The SVG's drawing holds images of its own besides, a copy's worth.
TEST(Picture, LargePicturesKeepToTheirMemoryBound) {
    App maker;
    Prepare(maker, "");
    WriteFile(maker.folder / "claims.jpg", JpegClaiming(8000, 8000));
    WriteFile(maker.folder / "black.py", R"(import struct, sys, zlib
def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
header = struct.pack(">IIBBBBB", 8000, 8000, 1, 0, 0, 0, 0)
rows = zlib.compress((b"\0" * 1001) * 8000, 9)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", rows) + chunk(b"IEND", b""))
)");
    const std::string png =
        "python3 '" + (maker.folder / "black.py").string() + "' '" + (maker.folder / "black.png").string() + "'";
    ASSERT_EQ(std::system(png.c_str()), 0);
    WriteFile(maker.folder / "blur.svg", BlurSvg(4000));
    WriteFile(maker.folder / "small.svg", BlurSvg(10));
    // The SVG is drawn at most a mebipixel large, its shape kept.
    const Large pictures[] = {{"claims.jpg", (Pictures() / "jpeg-baseline.jpg").string(), 8000, 8000, 0},
                              {"black.png", (Pictures() / "blocks.png").string(), 8000, 8000, 0},
                              {"blur.svg", (maker.folder / "small.svg").string(), 1024, 1024, 4}};
    for (const Large& large : pictures) {
        const long long base = BasePeak(large.small);
        App app;
        Prepare(app, Settings((maker.folder / large.name).string(), 160, 96));
        ASSERT_TRUE(Start(app)) << large.name;
        EXPECT_TRUE(WaitUntil([&] { return !AllWhite(app); }, std::chrono::seconds(60))) << large.name << " never showed";
        const long long pixels = 1LL * large.width * large.height;
        const long long bound = base + pixels * (4 + large.decoderBytes) + (16LL << 20);
        EXPECT_LE(PeakBytes(app.pid), bound) << large.name << ": base " << base;
        kill(app.pid, SIGTERM);
        EXPECT_TRUE(Exited(app, std::chrono::seconds(60))) << large.name;
    }
}

// Files of a gibibyte (sparse) that are no picture: a TIFF header followed by zeros, which the TIFF
// loader keeps until it can read the picture's size, so the program stops feeding it after 16 MiB;
// and random bytes, which no loader takes, refused after the first piece. (A FIFO, the other
// endless file, is refused before it is read at all.)
TEST(Picture, FileThatNeverSaysItsSizeIsRefusedEarly) {
    const long long base = BasePeak(Pictures() / "tiff-lzw.tif");
    std::string noise(65536, '\0');
    unsigned state = 12345;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
    const std::pair<std::string, std::string> files[] = {{"zeros.tif", std::string("II*\0", 4)}, {"noise.png", noise}};
    for (const auto& [name, start] : files) {
        App app;
        Prepare(app, "");
        const fs::path file = app.folder / name;
        WriteFile(file, start);
        fs::resize_file(file, 1LL << 30);
        WriteFile(app.Ini(), Settings(file.string(), 160, 96));
        ASSERT_TRUE(Start(app)) << name;
        EXPECT_TRUE(WaitUntil([&] { return AllWhite(app); })) << name;
        EXPECT_LE(PeakBytes(app.pid), base + (64LL << 20)) << name << ": base " << base;
        kill(app.pid, SIGTERM);
        EXPECT_TRUE(Exited(app)) << name;
    }
}

// A GIF of a 100 x 100 screen whose only frame, red, covers 50 x 50 in its middle. Its data is
// written by hand: four colours, and a clear code after every two pixels, so that every code
// stays three bits long.
std::string PartFrameGif() {
    std::string gif = "GIF89a";
    auto word = [&](int value) { gif += static_cast<char>(value & 0xFF), gif += static_cast<char>(value >> 8); };
    word(100), word(100);
    gif += std::string("\x81\0\0", 3);                           // a global table of four colours
    gif += std::string("\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\0", 12);  // white, red, black, black
    gif += '\x2C';
    word(25), word(25), word(50), word(50);
    gif += std::string("\0\x02", 2);  // no local table; codes start at three bits
    std::string data;
    unsigned bits = 0, count = 0;
    auto code = [&](unsigned c) {
        bits |= c << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8) data += static_cast<char>(bits & 0xFF);
    };
    for (int pixel = 0; pixel < 50 * 50; pixel += 2) code(4), code(1), code(1);
    code(5);
    if (count > 0) data += static_cast<char>(bits & 0xFF);
    for (size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        gif += static_cast<char>(block.size());
        gif += block;
    }
    gif += std::string("\0\x3B", 2);
    return gif;
}

TEST(Picture, GifWithFrameSmallerThanItsScreenShows) {
    App app;
    Prepare(app, "");
    const fs::path gif = app.folder / "part.gif";
    WriteFile(gif, PartFrameGif());
    WriteFile(app.Ini(), Settings(gif.string(), 100, 100));
    ASSERT_TRUE(Start(app));
    Rect c = {};
    bool shown = WaitUntil([&] {
        c = ClientRect(app.client);
        return c.width == 100 && c.height == 100 && PixelAt(c.x + 50, c.y + 50) == 0xFF0000 &&
               PixelAt(c.x + 25, c.y + 25) == 0xFF0000 && PixelAt(c.x + 74, c.y + 74) == 0xFF0000 &&
               PixelAt(c.x + 10, c.y + 10) == 0xFFFFFF && PixelAt(c.x + 90, c.y + 90) == 0xFFFFFF;
    });
    EXPECT_TRUE(shown);
    if (!shown) SaveEvidence("part.gif");
    kill(app.pid, SIGTERM);
    EXPECT_TRUE(Exited(app));
}

}  // namespace
