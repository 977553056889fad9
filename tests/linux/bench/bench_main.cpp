// The Linux rows of the benchmark: lunoxa against a bare GTK window doing the same work on the same
// private display, and the memory of large pictures against their bound. Each row prints the
// medians with their quartiles, the ratio and its target with pass or miss; the rows and every
// repetition go into the JSON file named by LUNOXA_BENCH_JSON. A missed target is reported, never
// a failure. LUNOXA_BENCH_RUNS sets the repetitions (at least); LUNOXA_BENCH_SMOKE makes the large
// pictures small, for a run that only shows that every row is measured.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "../harness.h"

using namespace lx;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

const unsigned long RED = 0xFF0000;
const unsigned long WHITE = 0xFFFFFF;

int Runs() {
    const char* runs = std::getenv("LUNOXA_BENCH_RUNS");
    return runs ? std::max(1, std::atoi(runs)) : 7;
}

bool Smoke() { return std::getenv("LUNOXA_BENCH_SMOKE") != nullptr; }

const char* Mode() { return std::getenv("LUNOXA_COMPOSITOR") ? "with compositor" : "no compositor"; }

// The value at a fraction of the way through the sorted values.
double Quantile(std::vector<double> values, double at) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double place = at * static_cast<double>(values.size() - 1);
    const size_t low = static_cast<size_t>(place);
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (place - static_cast<double>(low));
}

double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

// The interquartile range as a share of the median.
double Spread(const std::vector<double>& values) {
    const double median = Median(values);
    return median > 0 ? (Quantile(values, 0.75) - Quantile(values, 0.25)) / median : 0;
}

struct Row {
    std::string name;
    std::vector<double> program, baseline;
    double target;  // the largest ratio that passes; 0 for a row kept as information
};

std::vector<Row> rows;

std::string Numbers(const std::vector<double>& values) {
    std::string text = "[";
    char number[32];
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(number, sizeof number, "%s%.3f", i ? ", " : "", values[i]);
        text += number;
    }
    return text + "]";
}

std::string Number(double value) {
    char number[32];
    std::snprintf(number, sizeof number, "%.4f", value);
    return number;
}

// All rows so far, rewritten after each one, so that a run cut short keeps what it measured.
void WriteJson() {
    const char* path = std::getenv("LUNOXA_BENCH_JSON");
    if (!path) return;
    std::string json = std::string("{\n  \"mode\": \"") + Mode() + "\",\n  \"rows\": [\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const double ratio = Median(r.baseline) > 0 ? Median(r.program) / Median(r.baseline) : 0;
        json += "    {\"measure\": \"" + r.name + "\", \"median\": " + Number(Median(r.program)) +
                ", \"baseline_median\": " + Number(Median(r.baseline)) + ", \"ratio\": " + Number(ratio) +
                ", \"target\": " + (r.target > 0 ? Number(r.target) : "null") +
                ", \"pass\": " + (r.target > 0 ? (ratio <= r.target ? "true" : "false") : "null") +
                ",\n     \"repetitions\": " + Numbers(r.program) +
                ",\n     \"baseline_repetitions\": " + Numbers(r.baseline) + "}" + (i + 1 < rows.size() ? ",\n" : "\n");
    }
    json += "  ]\n}\n";
    std::ofstream(path, std::ios::trunc) << json;
}

// The repetitions and the quartiles of both sides, as a row prints them.
std::string Quartiles(const std::vector<double>& program, const std::vector<double>& baseline) {
    char text[128];
    std::snprintf(text, sizeof text, "%zu runs, quartiles %.2f-%.2f / %.2f-%.2f", program.size(),
                  Quantile(program, 0.25), Quantile(program, 0.75), Quantile(baseline, 0.25), Quantile(baseline, 0.75));
    return text;
}

void Report(const std::string& name, const std::vector<double>& program, const std::vector<double>& baseline,
            double target) {
    const double value = Median(program), base = Median(baseline), ratio = base > 0 ? value / base : 0;
    char verdict[32] = "-";
    if (target > 0) std::snprintf(verdict, sizeof verdict, "%5.2f %s", target, ratio <= target ? "pass" : "miss");
    std::printf("%-64s %10.2f %10.2f %7.3f  %-10s %s\n", name.c_str(), value, base, ratio, verdict,
                Quartiles(program, baseline).c_str());
    std::fflush(stdout);
    rows.push_back({name, program, baseline, target});
    WriteJson();
}

// Repeats one measurement of the program and its baseline the set number of times (or fewer, for
// a long one), and up to three times as often while either side spreads by more than a tenth of
// its median.
void Repeat(const std::function<void(std::vector<double>&, std::vector<double>&)>& once, std::vector<double>& program,
            std::vector<double>& baseline, int most = 1000) {
    const int runs = std::min(Runs(), most);
    for (int i = 0; i < runs * 3; ++i) {
        if (i >= runs && Spread(program) <= 0.10 && Spread(baseline) <= 0.10) break;
        once(program, baseline);
    }
}

double Millis(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Polls without the harness's three checks in a row: the first moment counts.
double MillisUntil(Clock::time_point since, const std::function<bool()>& condition, double seconds = 60) {
    while (Millis(since) < seconds * 1000) {
        if (condition()) return Millis(since);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

std::string Settings(const std::string& picture, int clientWidth, int clientHeight) {
    return "[Picture]\nFileName=" + picture +
           "\n[Window]\nLeft=1500\nTop=1500\nWidth=" + std::to_string((clientWidth + 2) * 15) +
           "\nHeight=" + std::to_string((clientHeight + 25) * 15) + "\n";
}

// The benchmark's own pictures, kept between runs: the harness empties its work folder.
fs::path PictureFolder() {
    const char* folder = std::getenv("LUNOXA_BENCH_PICTURES");
    fs::path path = folder ? fs::path(folder) : WorkFolder() / "pictures";
    fs::create_directories(path);
    return path;
}

std::string Picture(const std::string& name, int width, int height, const std::function<unsigned long(int, int)>& rgb) {
    fs::path file = PictureFolder() / name;
    if (!fs::exists(file)) WritePpm(file, width, height, rgb);
    return file.string();
}

// A picture made by a command, which gets the file's name (quoted) right after it.
std::string Made(const std::string& name, const std::string& command) {
    fs::path file = PictureFolder() / name;
    if (!fs::exists(file)) {
        const std::string line =
            command + "'" + file.string() + ".tmp' && mv '" + file.string() + ".tmp' '" + file.string() + "'";
        if (std::system(line.c_str()) != 0) ADD_FAILURE() << "cannot make " << name;
    }
    return file.string();
}

std::string Written(const std::string& name, const std::string& bytes) {
    fs::path file = PictureFolder() / name;
    if (!fs::exists(file)) WriteFile(file, bytes);
    return file.string();
}

double PeakKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::strtod(line.c_str() + 6, nullptr);
    return 0;
}

void Stop(App& app) {
    kill(app.pid, SIGTERM);
    app.Ended(120);
}

// A red disc on white: the figure whose shape the keyed windows set.
unsigned long Disc(int x, int y) { return (x - 150) * (x - 150) + (y - 100) * (y - 100) < 90 * 90 ? RED : WHITE; }

// From the start of the program until its first paint shows the disc's middle, against a bare
// window that loads the same picture, paints it stretched and sets the same shape, and against an
// empty bare window (kept as information).
TEST(Bench, StartUpToFirstPaint) {
    const std::string disc = Picture("disc.ppm", 300, 200, Disc);
    auto shown = [] { return PixelAt(101 + 150, 120 + 100) == RED; };
    auto gone = [] { WaitUntil([] { return PixelAt(101 + 150, 120 + 100) != RED; }, 5); };
    std::vector<double> program, bare, empty;
    Repeat(
        [&](std::vector<double>& p, std::vector<double>& b) {
            App app;
            Prepare(app, Settings(disc, 300, 200));
            Clock::time_point t0 = Clock::now();
            ASSERT_TRUE(Start(app, {}, false));
            p.push_back(MillisUntil(t0, shown));
            Stop(app);
            gone();
            t0 = Clock::now();
            pid_t baseline = StartProgram({LUNOXA_BARE, "100", "100", "300", "200", disc, "key"}, {});
            b.push_back(MillisUntil(t0, shown));
            EndProgram(baseline);
            gone();
            t0 = Clock::now();
            baseline = StartProgram({LUNOXA_BARE, "100", "100", "300", "200"}, {});
            empty.push_back(MillisUntil(t0, shown));
            EndProgram(baseline);
            gone();
        },
        program, bare);
    Report(std::string("start-up to first paint (ms) vs bare GTK doing the same, ") + Mode(), program, bare, 1.10);
    Report(std::string("start-up to first paint (ms) vs empty bare GTK, ") + Mode(), program, empty, 0);
}

// A resize by the window manager until the new size is painted: the program's redraw and shape
// against the bare window's stretch, blit and shape; then the peak memory of both, each holding
// the picture and one client buffer.
TEST(Bench, ResizeRepaint) {
    const std::string big =
        Picture("big.ppm", 2000, 1500, [](int x, int y) { return (x / 100 + y / 100) % 2 ? RED : 0x0000FF; });
    App app;
    Prepare(app, Settings(big, 300, 200));
    ASSERT_TRUE(Start(app));
    pid_t baseline = StartProgram({LUNOXA_BARE, "500", "100", "300", "200", big, "key"}, {});
    Window bare = 0;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<Window> clients = ClientsOf(baseline);
        bare = clients.empty() ? 0 : clients[0];
        return bare != 0;
    }));
    auto time = [](Window client, int width) {
        Clock::time_point t0 = Clock::now();
        XResizeWindow(Dpy(), client, static_cast<unsigned>(width), 300);
        XSync(Dpy(), False);
        // The last column shows the stretched picture when the new size has been painted.
        return MillisUntil(t0, [&] {
            Rect now = ClientRect(client);
            unsigned long pixel = PixelAt(now.x + width - 1, now.y + 150);
            return now.width == width && (pixel == RED || pixel == 0x0000FF);
        });
    };
    std::vector<double> program, plain;
    int round = 0;
    Repeat(
        [&](std::vector<double>& p, std::vector<double>& b) {
            for (int i = 0; i < 2; ++i, ++round) {
                p.push_back(time(app.client, 320 + 40 * (round % 2)));
                b.push_back(time(bare, 320 + 40 * (round % 2)));
            }
        },
        program, plain);
    const std::vector<double> peak = {PeakKib(app.pid)}, barePeak = {PeakKib(baseline)};
    EndProgram(baseline);
    Report(std::string("resize 2000x1500 picture (ms) vs bare stretch + blit + shape, ") + Mode(), program, plain,
           1.20);
    Report("peak memory (KiB) vs bare GTK holding picture + buffer", peak, barePeak, 1.05);
}

// The peak of the program showing a picture, against the bound: the peak it has showing a small
// picture of the same format, the picture at 4 bytes a pixel, the loader's copy, and 16 MiB.
void LargeRow(const std::string& what, const std::string& file, const std::string& small, double pixels,
              int decoderBytes) {
    auto peak = [](const std::string& picture) {
        App app;
        Prepare(app, Settings(picture, 300, 200));
        if (!Start(app)) ADD_FAILURE() << "no window for " << picture;
        // Shown once the middle is painted, or refused once the window is settled.
        WaitUntil([] { return PixelAt(101 + 150, 120 + 100) != WHITE; }, Smoke() ? 10 : 120);
        const double kib = PeakKib(app.pid);
        Stop(app);
        return kib;
    };
    const double base = peak(small);
    const double bound = base + pixels * (4 + decoderBytes) / 1024 + 16 * 1024;
    Report("peak (KiB), " + what + " vs its bound", {peak(file)}, {bound}, 1.00);
}

// A small JPEG whose frame header claims the given size: libjpeg decodes the rows there are and
// fills the rest with grey.
std::string JpegClaiming(const std::string& jpeg, int width, int height) {
    std::string bytes = ReadFile(jpeg);
    for (size_t i = 2; i + 9 < bytes.size();
         i += 2 + (static_cast<unsigned char>(bytes[i + 2]) << 8 | static_cast<unsigned char>(bytes[i + 3]))) {
        if (static_cast<unsigned char>(bytes[i + 1]) != 0xC0) continue;
        bytes[i + 5] = static_cast<char>(height >> 8), bytes[i + 6] = static_cast<char>(height);
        bytes[i + 7] = static_cast<char>(width >> 8), bytes[i + 8] = static_cast<char>(width);
        break;
    }
    return bytes;
}

std::string BlurSvg(int side) {
    const std::string s = std::to_string(side);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s +
           "\"><filter id=\"b\"><feGaussianBlur stdDeviation=\"5\"/></filter><rect width=\"" + s + "\" height=\"" + s +
           "\" fill=\"red\" filter=\"url(#b)\"/></svg>";
}

// An all-black one-bit PNG, a few kilobytes however large.
std::string OneBitPng(int side) {
    return "python3 -c \"import struct, sys, zlib\n"
           "def chunk(kind, data):\n"
           "    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))\n"
           "rows = zlib.compress(bytes((" +
           std::to_string(side) + " + 7) // 8 + 1) * " + std::to_string(side) +
           ", 9)\n"
           "open(sys.argv[1], 'wb').write(b'\\\\x89PNG\\\\r\\\\n\\\\x1a\\\\n' + chunk(b'IHDR', "
           "struct.pack('>IIBBBBB', " +
           std::to_string(side) + ", " + std::to_string(side) +
           ", 1, 0, 0, 0, 0)) + chunk(b'IDAT', rows) + chunk(b'IEND', b''))\" ";
}

TEST(Bench, LargePictureMemory) {
    const bool smoke = Smoke();
    const int photoWidth = smoke ? 600 : 6000, photoHeight = smoke ? 400 : 4000;
    const int square = smoke ? 2048 : 16384, claimed = smoke ? 2000 : 16000, svg = smoke ? 2000 : 16000;
    const std::string convert = "/usr/bin/convert -size " + std::to_string(photoHeight) + "x" +
                                std::to_string(photoWidth) +
                                " gradient:'#ff3000-#0030ff' -rotate -90 -attenuate 0.15 +noise Gaussian -quality 90";
    const std::string small = Made("small.jpg", convert.substr(0, convert.find("-size")) +
                                                    "-size 64x48 gradient:'#ff3000-#0030ff' -quality 90 jpg:");
    const std::string smallPng = Made("small.png", "/usr/bin/convert -size 64x48 xc:red png24:");
    const std::string photo = Made("photo-" + std::to_string(photoWidth) + ".jpg", convert + " jpg:");
    const std::string progressive =
        Made("photo-" + std::to_string(photoWidth) + "-progressive.jpg", convert + " -interlace JPEG jpg:");
    const std::string png =
        Made("square-" + std::to_string(square) + ".png",
             "python3 " LUNOXA_SOURCE_DIR "/scripts/make_large.py png " + std::to_string(square) + " ");
    const std::string claims =
        Written("claims-" + std::to_string(claimed) + ".jpg", JpegClaiming(small, claimed, claimed));
    const std::string bits = Made("bits-" + std::to_string(square) + ".png", OneBitPng(square));
    const std::string blur = Written("blur-" + std::to_string(svg) + ".svg", BlurSvg(svg));
    const std::string smallSvg = Written("blur-10.svg", BlurSvg(10));
    const double side = square, fitted = 1 << 20;  // vector pictures are drawn at most a mebipixel large
    LargeRow(std::to_string(photoWidth) + "x" + std::to_string(photoHeight) + " JPEG", photo, small,
             1.0 * photoWidth * photoHeight, 3);
    // libjpeg keeps a progressive picture's coefficients whole while its scans come in (2 bytes
    // each, 64 a block of each colour component; at this quality none is subsampled: 6 bytes a
    // pixel) beside the loader's copy (3); it frees them before the surface (4) is made, so the
    // peak is 9 bytes a pixel: the row's 4 and 5.
    LargeRow(std::to_string(photoWidth) + "x" + std::to_string(photoHeight) + " progressive JPEG", progressive, small,
             1.0 * photoWidth * photoHeight, 5);
    LargeRow(std::to_string(square) + "^2 PNG", png, smallPng, side * side, 3);
    LargeRow(std::to_string(fs::file_size(claims)) + "-byte JPEG claiming " + std::to_string(claimed) + "^2", claims,
             small, 1.0 * claimed * claimed, 3);
    LargeRow(std::to_string(fs::file_size(bits) / 1024) + " KiB 1-bit " + std::to_string(square) + "^2 PNG", bits,
             smallPng, side * side, 3);
    LargeRow(std::to_string(fs::file_size(blur)) + "-byte SVG " + std::to_string(svg) + "^2 with blur", blur, smallSvg,
             std::min(fitted, 1.0 * svg * svg), 4);
}

// A progressive JPEG of 22500 x 33300 pixels, more than the program holds, refused from its header:
// from the start until the window shows white, and the peak memory, against a white 16 x 16 JPEG
// shown (the same loader's start, without the refusal).
TEST(Bench, GiantJpegRefusal) {
    const std::string giant = Made("giant-progressive.jpg",
                                   "python3 " LUNOXA_SOURCE_DIR "/scripts/make_large.py progressive 22500x33300 ");
    const std::string white16 = Made("white-16.jpg", "/usr/bin/convert -size 16x16 xc:white -quality 90 jpg:");
    auto white = [] { return PixelAt(101 + 150, 120 + 100) == WHITE; };
    std::vector<double> refused, absent, refusedPeak, absentPeak;
    auto once = [&](const std::string& picture, std::vector<double>& ms, std::vector<double>& peak) {
        App app;
        Prepare(app, Settings(picture, 300, 200) + "Half=True\nRate=100\n");
        Clock::time_point t0 = Clock::now();
        ASSERT_TRUE(Start(app, {}, false));
        ms.push_back(MillisUntil(t0, white));
        peak.push_back(PeakKib(app.pid));
        Stop(app);
        WaitUntil([&] { return !white(); }, 5);
    };
    Repeat(
        [&](std::vector<double>& p, std::vector<double>& b) {
            once(giant, p, refusedPeak);
            once(white16, b, absentPeak);
        },
        refused, absent, 7);
    Report("start-up to white, 22500x33300 progressive JPEG (ms) vs 16x16 JPEG", refused, absent, 1.10);
    Report("peak (KiB), 22500x33300 progressive JPEG refused vs 16x16 JPEG", refusedPeak, absentPeak, 1.10);
}

// A 600 x 600 figure on white: a disc shaded from red in the middle to a pale pink at its rim, with
// an anti-aliased edge; dithered, it is reduced to white, pink and red by error diffusion (Floyd
// and Steinberg), which scatters pure white pixels along and inside the outline.
std::string Figure(bool dithered) {
    const int side = 600;
    std::vector<double> plane(static_cast<size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double r = std::hypot(x - 299.5, y - 299.5);
            const double cover = std::clamp(280.5 - r, 0.0, 1.0), shade = std::min(r / 280, 1.0) * 215;
            const double colour[3] = {255, shade, shade};
            for (int c = 0; c < 3; ++c)
                plane[(static_cast<size_t>(y) * side + x) * 3 + c] = colour[c] * cover + 255 * (1 - cover);
        }
    if (dithered) {
        const double palette[3][3] = {{255, 255, 255}, {255, 128, 128}, {255, 0, 0}};
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                double* p = &plane[(static_cast<size_t>(y) * side + x) * 3];
                int best = 0;
                double bestDistance = 1e18;
                for (int i = 0; i < 3; ++i) {
                    double d = 0;
                    for (int c = 0; c < 3; ++c) d += (p[c] - palette[i][c]) * (p[c] - palette[i][c]);
                    if (d < bestDistance) bestDistance = d, best = i;
                }
                const int spread[4][3] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
                for (int c = 0; c < 3; ++c) {
                    const double error = p[c] - palette[best][c];
                    p[c] = palette[best][c];
                    for (const auto& s : spread) {
                        const int nx = x + s[0], ny = y + s[1];
                        if (nx >= 0 && nx < side && ny < side)
                            plane[(static_cast<size_t>(ny) * side + nx) * 3 + c] += error * s[2] / 16;
                    }
                }
            }
    }
    return Picture(dithered ? "figure-dithered.ppm" : "figure.ppm", side, side, [&](int x, int y) {
        const double* p = &plane[(static_cast<size_t>(y) * side + x) * 3];
        unsigned long rgb = 0;
        for (int c = 0; c < 3; ++c)
            rgb = rgb << 8 | static_cast<unsigned long>(std::clamp(std::lround(p[c]), 0L, 255L));
        return rgb;
    });
}

// The time from each of a series of resizes until the shape of the new size shows: the shape's
// right edge is first found settled at each of two widths, which stretch the figure differently.
std::vector<double> ShapeTimes(const std::string& picture, int width, int height, int resizes) {
    App app;
    Prepare(app, Settings(picture, width, height));
    if (!Start(app)) {
        ADD_FAILURE() << "no window for " << picture;
        return {};
    }
    const int widths[2] = {width, width * 9 / 10};
    int rights[2] = {};
    for (int w = 0; w < 2; ++w) {
        XResizeWindow(Dpy(), app.client, static_cast<unsigned>(widths[w]), static_cast<unsigned>(height));
        int last = -1;
        EXPECT_TRUE(WaitUntil(
            [&] {
                Rect e = BoundingExtents(app.client);
                // A ragged shape comes late: the first width's edge does not count for the second.
                bool same =
                    e.x + e.width == last && ClientRect(app.client).width == widths[w] && (w == 0 || last != rights[0]);
                last = e.x + e.width;
                return same;
            },
            300));
        rights[w] = last;
    }
    EXPECT_NE(rights[0], rights[1]);
    std::vector<double> times;
    for (int i = 0; i < resizes; ++i) {
        const int w = i % 2;
        Clock::time_point t0 = Clock::now();
        XResizeWindow(Dpy(), app.client, static_cast<unsigned>(widths[w]), static_cast<unsigned>(height));
        XSync(Dpy(), False);
        times.push_back(MillisUntil(
            t0,
            [&] {
                Rect e = BoundingExtents(app.client);
                return e.x + e.width == rights[w];
            },
            300));
    }
    Stop(app);
    return times;
}

double Sum(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return sum;
}

// The dithered figure resized 20 times (twice for a smoke run) against the same figure without the
// dither; each round takes a minute, so three rounds make the row.
TEST(Bench, RaggedFigure) {
    const std::string dithered = Figure(true), plain = Figure(false);
    const int resizes = Smoke() ? 2 : 20;
    std::vector<double> program, baseline;
    Repeat(
        [&](std::vector<double>& p, std::vector<double>& b) {
            p.push_back(Sum(ShapeTimes(dithered, 600, 600, resizes)));
            b.push_back(Sum(ShapeTimes(plain, 600, 600, resizes)));
        },
        program, baseline, 3);
    Report(std::to_string(resizes) + " resizes, dithered 600x600 figure (ms) vs undithered, " + Mode(), program,
           baseline, 1.5);
}

// The shape change after a resize: a figure (one disc) and a checkerboard of single pixels.
TEST(Bench, ShapeChange) {
    const std::string disc = Picture("disc.ppm", 300, 200, Disc);
    const std::string board = Picture("board.ppm", 300, 200, [](int x, int y) { return (x + y) % 2 ? RED : WHITE; });
    const std::vector<double> boardTimes = ShapeTimes(board, 300, 200, 4), discTimes = ShapeTimes(disc, 300, 200, 4);
    Report(std::string("shape change, 1-pixel checkerboard (ms) vs a disc, ") + Mode(), boardTimes, discTimes, 0);
}

}  // namespace
