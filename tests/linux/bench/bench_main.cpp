// The Linux rows of the benchmark: lunoxa against a bare GTK window on the same private display,
// each figure the median of several runs, printed with its ratio to the baseline.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "../harness.h"

using namespace lx;
using Clock = std::chrono::steady_clock;

namespace {

const int RUNS = 5;
const unsigned long RED = 0xFF0000;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void Row(const std::string& what, double measured, double baseline) {
    std::printf("%-56s %10.2f %10.2f %7.3f\n", what.c_str(), measured, baseline,
                baseline > 0 ? measured / baseline : 0);
    std::fflush(stdout);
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

std::string Picture(const std::string& name, int width, int height, const std::function<unsigned long(int, int)>& rgb) {
    std::filesystem::path file = WorkFolder() / name;
    if (!std::filesystem::exists(file)) WritePpm(file, width, height, rgb);
    return file.string();
}

unsigned long PeakKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::strtoul(line.c_str() + 6, nullptr, 10);
    return 0;
}

const char* Mode() { return std::getenv("LUNOXA_COMPOSITOR") ? "with compositor" : "no compositor"; }

TEST(Bench, StartUpToFirstPaint) {
    const std::string red = Picture("red.ppm", 300, 200, [](int, int) { return RED; });
    std::vector<double> program, bare;
    for (int i = 0; i < RUNS; ++i) {
        App app;
        Prepare(app, Settings(red, 300, 200));
        Clock::time_point t0 = Clock::now();
        ASSERT_TRUE(Start(app, {}, false));
        program.push_back(MillisUntil(t0, [] { return PixelAt(101 + 150, 120 + 100) == RED; }));
        kill(app.pid, SIGTERM);
        app.Ended();
        t0 = Clock::now();
        pid_t baseline = StartProgram({LUNOXA_BARE, "100", "100", "300", "200"}, {});
        bare.push_back(MillisUntil(t0, [] { return PixelAt(101 + 150, 120 + 100) == RED; }));
        EndProgram(baseline);
        WaitUntil([] { return PixelAt(101 + 150, 120 + 100) != RED; }, 5);
    }
    Row(std::string("start-up to first paint (ms) vs bare GTK, ") + Mode(), Median(program), Median(bare));
}

// A resize by the window manager until the new size is painted: the program's redraw (and, for
// the figure, its shape) against a bare window doing one nearest stretch and one blit.
TEST(Bench, ResizeRepaint) {
    const std::string big =
        Picture("big.ppm", 2000, 1500, [](int x, int y) { return (x / 100 + y / 100) % 2 ? RED : 0x0000FF; });
    App app;
    Prepare(app, Settings(big, 300, 200));
    ASSERT_TRUE(Start(app));
    pid_t baseline = StartProgram({LUNOXA_BARE, "500", "100", "300", "200", big}, {});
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
    for (int i = 0; i < RUNS * 2; ++i) {
        program.push_back(time(app.client, 320 + 40 * (i % 2)));
        plain.push_back(time(bare, 320 + 40 * (i % 2)));
    }
    const double peak = static_cast<double>(PeakKib(app.pid)), barePeak = static_cast<double>(PeakKib(baseline));
    EndProgram(baseline);
    Row(std::string("resize 2000x1500 picture (ms) vs bare stretch + blit, ") + Mode(), Median(program), Median(plain));
    Row("peak memory (KiB) vs bare GTK holding picture + buffer", peak, barePeak);
}

// The shape change after a resize: a figure (one disc) and a checkerboard of single pixels.
TEST(Bench, ShapeChange) {
    const int width = 300, height = 200;
    const std::string disc = Picture("disc.ppm", width, height, [](int x, int y) {
        return (x - 150) * (x - 150) + (y - 100) * (y - 100) < 90 * 90 ? RED : 0xFFFFFF;
    });
    const std::string board =
        Picture("board.ppm", width, height, [](int x, int y) { return (x + y) % 2 ? RED : 0xFFFFFF; });
    double figures[2] = {};
    const std::string* pictures[2] = {&disc, &board};
    for (int p = 0; p < 2; ++p) {
        App app;
        Prepare(app, Settings(*pictures[p], width, height));
        ASSERT_TRUE(Start(app));
        // The shape's right edge once settled at each of two widths; then the time from each resize
        // until the edge of the new width shows.
        const int widths[2] = {width, width * 3 / 2};
        int rights[2] = {};
        for (int w = 0; w < 2; ++w) {
            XResizeWindow(Dpy(), app.client, static_cast<unsigned>(widths[w]), height);
            int last = -1;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    Rect e = BoundingExtents(app.client);
                    bool same = e.x + e.width == last && ClientRect(app.client).width == widths[w];
                    last = e.x + e.width;
                    return same;
                },
                300));
            rights[w] = last;
        }
        ASSERT_NE(rights[0], rights[1]);
        std::vector<double> times;
        for (int i = 0; i < 4; ++i) {
            const int w = i % 2;
            Clock::time_point t0 = Clock::now();
            XResizeWindow(Dpy(), app.client, static_cast<unsigned>(widths[w]), height);
            XSync(Dpy(), False);
            times.push_back(MillisUntil(
                t0,
                [&] {
                    Rect e = BoundingExtents(app.client);
                    return e.x + e.width == rights[w];
                },
                300));
        }
        figures[p] = Median(times);
        kill(app.pid, SIGTERM);
        app.Ended(120);
    }
    Row(std::string("shape change, 1-pixel checkerboard (ms) vs a disc, ") + Mode(), figures[1], figures[0]);
}

}  // namespace
