// The Linux rows of the benchmark: lunoxa against a bare GTK window doing the same work on the same
// private display, and the memory of large pictures against their bound. Each row prints the
// medians with their quartiles, the ratio and its target with pass or miss; the rows and every
// repetition go into the JSON file named by LUNOXA_BENCH_JSON. A missed target is reported, never
// a failure. LUNOXA_BENCH_RUNS sets the repetitions (at least); LUNOXA_BENCH_SMOKE makes the large
// pictures small, for a run that only shows that every row is measured. The driver measures the
// desktop of its display (LUNOXA_DESKTOP), which the rows name.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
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

// Whether a compositor runs on the display measured.
const char* Mode() { return Composited(Dpy()) ? "with compositor" : "no compositor"; }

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
    std::string json = "{\n  \"desktop\": \"" + DesktopName() + "\",\n  \"mode\": \"" + Mode() + "\",\n  \"rows\": [\n";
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

// Repeats one measurement of the program and its baseline the set number of times, or that many
// times over for a short one (or fewer, for a long one), and up to three times as often while either
// side spreads by more than a tenth of its median.
void Repeat(const std::function<void(std::vector<double>&, std::vector<double>&)>& once, std::vector<double>& program,
            std::vector<double>& baseline, int most = 1000, int times = 1) {
    const int runs = std::min(Runs() * times, most);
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

void Stop(App& app) {
    kill(app.pid, SIGTERM);
    Exited(app, std::chrono::seconds(120));
}

// The programs a row has started and not yet ended, by process id, and the one prepared to start
// next.
std::map<pid_t, App*> running;
App* prepared = nullptr;

// Red and blue squares of 100 pixels, red in the middle.
std::string BigPicture() {
    return Picture("big.ppm", 2000, 1500, [](int x, int y) { return (x / 100 + y / 100) % 2 ? RED : 0x0000FF; });
}

// A red disc on white: the figure whose shape the keyed windows set.
unsigned long Disc(int x, int y) { return (x - 150) * (x - 150) + (y - 100) * (y - 100) < 90 * 90 ? RED : WHITE; }

// The desktop beneath the windows, dark so that the disc stays red-dominant blended over it.
const unsigned long DESK = 0x202020;

// Red stands out: the disc's middle, opaque or blended over the desktop, and not the desktop.
bool Reddish(unsigned long pixel) {
    const int r = static_cast<int>(pixel >> 16 & 0xFF), g = static_cast<int>(pixel >> 8 & 0xFF),
              b = static_cast<int>(pixel & 0xFF);
    return pixel <= 0xFFFFFF && r - std::max(g, b) >= 64;
}

// The screen's point where a window shows its picture's middle: the middle of its client area,
// and the colour it shows there once settled.
struct Probe {
    int x = 0, y = 0;
    Rect client = {};
    unsigned long colour = 0;
};

// Waits until the picture shows in the client area and stays where it is; the probe is its middle,
// its colour the one the window keeps there once a window manager's fading in has ended.
bool Settle(Window client, Probe& probe) {
    const bool settled = WaitUntil(
        [&] {
            const Rect c = ClientRect(client);
            const bool same = c.x == probe.client.x && c.y == probe.client.y && c.width == probe.client.width &&
                              c.height == probe.client.height;
            probe = {c.x + c.width / 2, c.y + c.height / 2, c, 0};
            return same && Reddish(PixelAt(probe.x, probe.y));
        },
        std::chrono::seconds(30));
    probe.colour = PixelAt(probe.x, probe.y);
    WaitUntil([&] {
        const unsigned long now = PixelAt(probe.x, probe.y);
        const bool same = now == probe.colour;
        probe.colour = now;
        return same;
    });
    return settled;
}

// One side of a row: what a start needs done beforehand, outside the time measured; how it starts;
// and how it is ended once measured.
struct Starter {
    std::function<void()> prepare;
    std::function<pid_t()> start;
    std::function<void(pid_t)> stop;
};

// From exec until the probe's pixel first shows the picture; then the process is ended and the
// picture waited for to go.
double TimeToPicture(const Starter& side, const Probe& probe) {
    side.prepare();
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = side.start();
    const double ms = MillisUntil(
        t0, [&] { return Reddish(PixelAt(probe.x, probe.y)); }, 30);
    side.stop(pid);
    WaitUntil([&] { return !Reddish(PixelAt(probe.x, probe.y)); }, std::chrono::seconds(10));
    return ms;
}

// The program and the bare window showing the same picture in the same mode, the bare window's
// frame where the program's frame was and its client area the program's size, each with the point
// where it shows the picture's middle.
struct Sides {
    Starter lunoxa, bare;
    Probe program, baseline;
};

// Both started once and settled, to learn where they show the picture.
bool Learn(const std::string& settings, const std::string& picture, const std::string& mode, Sides& sides) {
    App first;
    Prepare(first, settings);
    if (!Start(first) || !Settle(first.client, sides.program)) {
        ADD_FAILURE() << "the program's picture did not show on " << DesktopName();
        return false;
    }
    const Rect frame = Frame(first.client);
    Stop(first);
    WaitUntil([&] { return !Reddish(PixelAt(sides.program.x, sides.program.y)); }, std::chrono::seconds(10));
    const Rect p = sides.program.client;
    const std::vector<std::string> bareArgs = {LUNOXA_BARE,
                                               std::to_string(frame.x),
                                               std::to_string(frame.y),
                                               std::to_string(p.width),
                                               std::to_string(p.height),
                                               picture,
                                               mode};
    // The program's folder, its copy and its settings are made before the start is timed, as the
    // bare window's are there already.
    sides.lunoxa = {[settings] {
                        prepared = new App;
                        Prepare(*prepared, settings);
                    },
                    [] {
                        App* app = prepared;
                        prepared = nullptr;
                        Start(*app, {}, false);
                        running[app->pid] = app;
                        return app->pid;
                    },
                    [](pid_t pid) {
                        Stop(*running[pid]);
                        delete running[pid];
                        running.erase(pid);
                    }};
    sides.bare = {[] {}, [bareArgs] { return StartProgram(bareArgs, {}); }, [](pid_t pid) { EndProgram(pid); }};
    const pid_t shown = sides.bare.start();
    Window client = 0;
    const bool settled = WaitUntil([&] {
                             const std::vector<Window> clients = ClientsOf(shown);
                             client = clients.empty() ? 0 : clients[0];
                             return client != 0;
                         }) &&
                         Settle(client, sides.baseline);
    sides.bare.stop(shown);
    if (!settled) {
        ADD_FAILURE() << "the bare window's picture did not show on " << DesktopName();
        return false;
    }
    WaitUntil([&] { return !Reddish(PixelAt(sides.baseline.x, sides.baseline.y)); }, std::chrono::seconds(10));
    const Rect b = sides.baseline.client;
    if (p.x != b.x || p.y != b.y || p.width != b.width || p.height != b.height)
        std::printf("  (%s: lunoxa's client area %s, the bare window's %s)\n", DesktopName().c_str(),
                    Describe(p).c_str(), Describe(b).c_str());
    // The same blend on both sides, or the row compares different work: a window manager that fades
    // a new window in reaches a translucent window's colour later than an opaque one's.
    if (ColourDistance(sides.program.colour, sides.baseline.colour) > 8)
        std::printf("  (%s, %s: lunoxa shows %06lX, the bare window %06lX)\n", DesktopName().c_str(), mode.c_str(),
                    sides.program.colour, sides.baseline.colour);
    return true;
}

// One measurement of each side by turns, the program first, then the bare window first.
void ByTurns(const std::function<double(const Starter&, const Probe&)>& once, const Sides& sides,
             std::vector<double>& program, std::vector<double>& baseline, int times = 1) {
    int turn = 0;
    Repeat(
        [&](std::vector<double>& p, std::vector<double>& b) {
            if (turn++ % 2 == 0) {
                p.push_back(once(sides.lunoxa, sides.program));
                b.push_back(once(sides.bare, sides.baseline));
            } else {
                b.push_back(once(sides.bare, sides.baseline));
                p.push_back(once(sides.lunoxa, sides.program));
            }
        },
        program, baseline, 1000, times);
}

// From exec to the first pixel of the picture on the screen. A start takes about a tenth of a
// second, and the shared machine's load moves one start by more than the target allows: these rows
// take three times the repetitions.
void StartUpRow(const std::string& mode, const std::string& settings, const std::string& picture) {
    Sides sides;
    if (!Learn(settings, picture, mode, sides)) return;
    std::vector<double> program, bare;
    ByTurns(TimeToPicture, sides, program, bare, 3);
    Report("start-up to first picture (ms) vs bare GTK, " + mode + ", " + DesktopName() + ", " + Mode(), program, bare,
           1.10);
}

// Both modes: white key (the disc's white cut out) and half-transparent at Rate 50.
TEST(Bench, StartUpToFirstPicture) {
    const std::string disc = Picture("disc.ppm", 300, 200, Disc);
    Backdrop desk(0, 0, DisplayWidth(Dpy(), 0), DisplayHeight(Dpy(), 0), DESK);
    StartUpRow("key", Settings(disc, 300, 200), disc);
    StartUpRow("half", Settings(disc, 300, 200) + "Half=True\nRate=50\n", disc);
}

// A resize by the window manager until the new size is painted: the program's redraw and shape
// against the bare window's stretch, blit and shape.
TEST(Bench, ResizeRepaint) {
    const std::string big = BigPicture();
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
    EndProgram(baseline);
    Report(std::string("resize 2000x1500 picture (ms) vs bare stretch + blit + shape, ") + Mode(), program, plain,
           1.20);
}

// The resident set of a process read every 2 ms from its start: the largest seen, and the kernel's
// own high-water mark as last read.
struct PeakPoller {
    explicit PeakPoller(pid_t pid)
        : thread([this, pid] {
              while (!done) {
                  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
                  std::string line;
                  while (std::getline(status, line)) {
                      if (line.compare(0, 6, "VmRSS:") == 0)
                          rss = std::max(rss.load(), std::strtod(line.c_str() + 6, nullptr));
                      if (line.compare(0, 6, "VmHWM:") == 0) hwm = std::strtod(line.c_str() + 6, nullptr);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~PeakPoller() { Finish(); }
    void Finish() {
        done = true;
        if (thread.joinable()) thread.join();
    }
    std::atomic<double> rss{0}, hwm{0};
    std::atomic<bool> done{false};
    std::thread thread;
};

// The peak of a start showing the picture: polled from exec until a second after the picture
// first shows, while nothing else changes.
void PeakOf(const Starter& side, const Probe& probe, double& rss, double& hwm) {
    side.prepare();
    const pid_t pid = side.start();
    PeakPoller poller(pid);
    MillisUntil(
        Clock::now(), [&] { return Reddish(PixelAt(probe.x, probe.y)); }, 60);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    poller.Finish();
    rss = poller.rss, hwm = poller.hwm;
    side.stop(pid);
    WaitUntil([&] { return !Reddish(PixelAt(probe.x, probe.y)); }, std::chrono::seconds(10));
}

// The peak memory of the program showing a picture in white-key mode against the bare window
// showing it at the same size, by turns: the polled resident set is the row, the high-water mark
// is kept as information.
void MemoryRow(const std::string& what, const std::string& picture) {
    Sides sides;
    if (!Learn(Settings(picture, 300, 200), picture, "key", sides)) return;
    std::vector<double> rss, bareRss, hwm, bareHwm;
    ByTurns(
        [&](const Starter& side, const Probe& probe) {
            double r = 0, h = 0;
            PeakOf(side, probe, r, h);
            (&side == &sides.lunoxa ? hwm : bareHwm).push_back(h);
            return r;
        },
        sides, rss, bareRss);
    Report("peak memory polled every 2 ms (KiB) vs bare GTK, " + what, rss, bareRss, 1.05);
    Report("VmHWM (KiB) vs bare GTK, " + what, hwm, bareHwm, 0);
}

TEST(Bench, PeakMemory) {
    Backdrop desk(0, 0, DisplayWidth(Dpy(), 0), DisplayHeight(Dpy(), 0), DESK);
    MemoryRow("2000x1500 picture", BigPicture());
    MemoryRow("300x200 picture", Picture("disc.ppm", 300, 200, Disc));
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
        WaitUntil([] { return PixelAt(101 + 150, 120 + 100) != WHITE; }, std::chrono::seconds(Smoke() ? 10 : 120));
        const double kib = PeakBytes(app.pid) / 1024.0;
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
        peak.push_back(PeakBytes(app.pid) / 1024.0);
        Stop(app);
        WaitUntil([&] { return !white(); }, std::chrono::seconds(5));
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

// Resizes the window and waits until its shape settles at the new width: the shape's right edge the
// same three times in a row, not the previous width's edge (a ragged shape comes late), and the
// shape made of rectangles of its own, not the plain rectangle that stands in for a ragged one
// while the size changes. Gives the edge and the shape's rectangles. The shape is the one that makes
// the holes: the bounding shape, or the input shape where the holes are alpha pixels.
void SettleAt(Window client, int width, int height, int previousRight, int& right, size_t& boxes) {
    XResizeWindow(Dpy(), client, static_cast<unsigned>(width), static_cast<unsigned>(height));
    int last = -1;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const Rect e = KeyExtents(client);
            const bool same = e.x + e.width == last && ClientRect(client).width == width && last != previousRight;
            last = e.x + e.width;
            boxes = same ? KeyShape(client).size() : 0;
            return same && boxes > 1;
        },
        std::chrono::seconds(300)));
    right = last;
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
    size_t boxes[2] = {};
    for (int w = 0; w < 2; ++w) SettleAt(app.client, widths[w], height, w ? rights[w - 1] : -1, rights[w], boxes[w]);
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
                Rect e = KeyExtents(app.client);
                return e.x + e.width == rights[w] && KeyShape(app.client).size() == boxes[w];
            },
            300));
    }
    Stop(app);
    return times;
}

// A drag's resizes: the window resized the given number of times 16 ms apart, between two widths
// and at last to a third, as a window manager does while the pointer drags a corner. The times
// from the first resize until the window has its last size, and until the shape of that size is on
// the screen and stays there a tenth of a second: the client's shape has its right edge where it
// settles at that width, and the desktop shows through points that are holes at that width alone.
struct DragTimes {
    double size = -1, shape = -1;
};

// The desktop beneath the ragged figure, which its holes show.
const unsigned long HOLES = 0x3080F0;

// Which pixels of a client area of this size the window's shape keeps, row by row.
std::vector<bool> Kept(Window client, int width, int height) {
    std::vector<bool> kept(static_cast<size_t>(width) * height);
    for (const Rect& r : KeyShape(client))
        for (int y = std::max(0, r.y); y < std::min(height, r.y + r.height); ++y)
            for (int x = std::max(0, r.x); x < std::min(width, r.x + r.width); ++x)
                kept[static_cast<size_t>(y) * width + x] = true;
    return kept;
}

DragTimes DragResizes(const std::string& picture, int width, int height, int resizes) {
    App app;
    Prepare(app, Settings(picture, width, height));
    DragTimes times;
    if (!Start(app)) {
        ADD_FAILURE() << "no window for " << picture;
        return times;
    }
    const int widths[3] = {width, width * 9 / 10, width * 8 / 10};
    int rights[3] = {};
    size_t boxes[3] = {};
    std::vector<bool> kept[3];
    for (int w = 0; w < 3; ++w) {
        SettleAt(app.client, widths[w], height, w ? rights[w - 1] : -1, rights[w], boxes[w]);
        kept[w] = Kept(app.client, widths[w], height);
    }
    // Holes of the last width's shape that both other widths' shapes keep, spread over its rows.
    std::vector<std::pair<int, int>> holes;
    for (int y = height / 8; y < height * 7 / 8; y += height / 16)
        for (int x = widths[2] - 1; x >= 0; --x) {
            const auto at = [&](int w) { return kept[w][static_cast<size_t>(y) * widths[w] + x]; };
            if (!at(2) && at(1) && at(0)) {
                holes.push_back({x, y});
                break;
            }
        }
    EXPECT_GE(holes.size(), 4u) << "too few holes of the last width alone";
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < resizes; ++i) {
        const int w = i + 1 == resizes ? 2 : i % 2;
        XResizeWindow(Dpy(), app.client, static_cast<unsigned>(widths[w]), static_cast<unsigned>(height));
        XFlush(Dpy());
        if (i + 1 < resizes) std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    times.size = MillisUntil(t0, [&] { return ClientRect(app.client).width == widths[2]; }, 300);
    Clock::time_point held = {};
    times.shape = -1;
    MillisUntil(
        t0,
        [&] {
            const Rect e = KeyExtents(app.client), c = ClientRect(app.client);
            bool shown = e.x + e.width == rights[2] && c.width == widths[2];
            for (const auto& [x, y] : holes) shown = shown && ColourDistance(PixelAt(c.x + x, c.y + y), HOLES) <= 8;
            if (!shown) {
                held = {};
                return false;
            }
            if (held == Clock::time_point{}) {
                held = Clock::now();
                times.shape = Millis(t0);
            }
            return Millis(held) >= 100;
        },
        300);
    Stop(app);
    return times;
}

// The dithered figure resized as a drag does, 20 times (twice for a smoke run), against the same
// figure without the dither: until the last size, and until its shape shows.
TEST(Bench, RaggedFigure) {
    const std::string dithered = Figure(true), plain = Figure(false);
    Backdrop desk(0, 0, DisplayWidth(Dpy(), 0), DisplayHeight(Dpy(), 0), HOLES);
    const int resizes = Smoke() ? 2 : 20;
    std::vector<double> size, shape, plainSize, plainShape;
    Repeat(
        [&](std::vector<double>& p, std::vector<double>& b) {
            const DragTimes ragged = DragResizes(dithered, 600, 600, resizes),
                            simple = DragResizes(plain, 600, 600, resizes);
            size.push_back(ragged.size), plainSize.push_back(simple.size);
            p.push_back(ragged.shape), b.push_back(simple.shape);
        },
        shape, plainShape, 3);
    const std::string what = std::to_string(resizes) + " resizes 16 ms apart, dithered 600x600 figure (ms) ";
    Report(what + "until its last shape vs undithered, " + Mode(), shape, plainShape, 1.5);
    Report(what + "until its last size vs undithered, " + Mode(), size, plainSize, 0);
}

// The shape change after a resize: a figure (one disc) and a checkerboard of single pixels.
TEST(Bench, ShapeChange) {
    const std::string disc = Picture("disc.ppm", 300, 200, Disc);
    const std::string board = Picture("board.ppm", 300, 200, [](int x, int y) { return (x + y) % 2 ? RED : WHITE; });
    const std::vector<double> boardTimes = ShapeTimes(board, 300, 200, 4), discTimes = ShapeTimes(disc, 300, 200, 4);
    Report(std::string("shape change, 1-pixel checkerboard (ms) vs a disc, ") + Mode(), boardTimes, discTimes, 0);
}

}  // namespace
