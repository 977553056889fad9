// The picture as the window shows it: stretched over the whole client area by nearest neighbour,
// still filling it after resizing, minimising and restoring, white where the file is transparent,
// metafiles through the OLE loader, and a plain white window for every file that is no picture.
// Also the picture helpers that test_pngsuite.cpp uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

using namespace e2e;

namespace pictures {

// A folder named by a Unix path in an environment variable, as a Windows path (Wine's Z: drive).
std::wstring FolderFromEnvironment(const wchar_t* variable) {
    wchar_t value[4096];
    DWORD length = GetEnvironmentVariableW(variable, value, 4096);
    if (length == 0 || length >= 4096) return std::wstring();
    std::wstring path(value, length);
    if (path[0] != L'/') return path;  // already a Windows path
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return L"Z:" + path;
}

// Settings that load picture and keep the window fully opaque (half-transparent mode at 100 %),
// so that the screen shows exactly what was painted, white included.
std::string OpaqueIni(const std::wstring& picture) {
    return "[Picture]\r\nFileName=" + Utf8(picture) + "\r\n[Window]\r\nHalf=True\r\nRate=100\r\n";
}

// The reference decoding of a picture (raw 8-bit RGBA, rows top down), composited over white the
// way a display over a white background shows it: c*a/255 + 255*(1-a/255), rounded.
bool ReadReference(const std::wstring& path, int width, int height, Capture& composited) {
    std::string rgba = ReadBytes(path);
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return false;
    composited.width = width;
    composited.height = height;
    composited.pixels.clear();
    for (size_t i = 0; i < rgba.size(); i += 4) {
        unsigned pixel = 0;
        double alpha = static_cast<unsigned char>(rgba[i + 3]) / 255.0;
        for (size_t c = 0; c < 3; ++c) {
            double value = static_cast<unsigned char>(rgba[i + c]) * alpha + 255.0 * (1.0 - alpha);
            pixel = pixel << 8 | static_cast<unsigned>(value + 0.5);
        }
        composited.pixels.push_back(pixel);
    }
    return true;
}

int Difference(unsigned a, unsigned b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        most = std::max(most, d < 0 ? -d : d);
    }
    return most;
}

std::string Hex(unsigned pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", pixel);
    return text;
}

// The pixels of shot that are not picture stretched over it by nearest neighbour: each must match,
// within tolerance, the source pixel its position maps to, or with slack one of that pixel's
// neighbours up to slack pixels away (a stretch by an uneven factor may round either way).
// first describes the first mismatch.
size_t Mismatches(const Capture& shot, const Capture& picture, int slack, int tolerance, std::string& first) {
    if (picture.pixels.empty()) {
        first = "no picture to compare with";
        return shot.pixels.size() + 1;
    }
    size_t count = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            int sx = static_cast<int>(static_cast<long long>(x) * picture.width / shot.width);
            int sy = static_cast<int>(static_cast<long long>(y) * picture.height / shot.height);
            bool match = false;
            for (int dy = -slack; dy <= slack && !match; ++dy)
                for (int dx = -slack; dx <= slack && !match; ++dx) {
                    int px = sx + dx, py = sy + dy;
                    match = px >= 0 && py >= 0 && px < picture.width && py < picture.height &&
                            Difference(shot.At(x, y), picture.At(px, py)) <= tolerance;
                }
            if (match) continue;
            if (count++ == 0)
                first = "screen (" + std::to_string(x) + "," + std::to_string(y) + ") is " + Hex(shot.At(x, y)) +
                        ", source (" + std::to_string(sx) + "," + std::to_string(sy) + ") is " +
                        Hex(picture.At(sx, sy));
        }
    return count;
}

bool AllWhite(const Capture& shot) {
    return !shot.pixels.empty() &&
           std::all_of(shot.pixels.begin(), shot.pixels.end(), [](unsigned pixel) { return pixel == 0xFFFFFF; });
}

// Whether the process shows a dialog box, as a message box is.
bool ShowsMessageBox(DWORD processId) { return !WindowsOf(processId, L"#32770").empty(); }

}  // namespace pictures

namespace {

using namespace pictures;

std::wstring Pictures() {
    static const std::wstring folder = FolderFromEnvironment(L"LUNOXA_PICTURES");
    return folder;
}

bool Copy(const std::wstring& from, const std::wstring& to) { return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0; }

// The generated picture name with its reference decoding, composited over white.
Capture Reference(const std::wstring& name, int width, int height) {
    Capture picture;
    EXPECT_TRUE(ReadReference(Pictures() + L"\\" + name + L".rgba", width, height, picture))
        << "no reference for " << Utf8(name) << " in " << Utf8(Pictures()) << " (LUNOXA_PICTURES)";
    return picture;
}

// Waits until the client area is all white; keeps the screen as evidence under name if not.
void ExpectWhite(HWND window, const std::wstring& evidence) {
    Capture shot;
    bool white = WaitUntil([&] {
        shot = CaptureScreen(ClientOnScreen(window));
        return AllWhite(shot);
    });
    if (!white) SaveEvidence(shot, evidence);
    EXPECT_TRUE(white);
}

// Waits until the client area shows picture stretched over it; keeps the screen as evidence if not.
void ExpectPainted(HWND window, const Capture& picture, int slack, const std::wstring& evidence) {
    Capture shot;
    std::string first;
    size_t wrong = 0;
    bool painted = WaitUntil([&] {
        shot = CaptureScreen(ClientOnScreen(window));
        wrong = Mismatches(shot, picture, slack, 0, first);
        return wrong == 0 && !shot.pixels.empty();
    });
    if (!painted) SaveEvidence(shot, evidence);
    EXPECT_TRUE(painted) << wrong << " of " << shot.pixels.size() << " pixels wrong in " << Utf8(evidence)
                         << "; " << first;
}

class Picture : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(Pictures().empty()) << "LUNOXA_PICTURES must name the generated pictures"; }
};

// Twice as wide and four times as tall: every screen pixel is exactly the source pixel at
// (x / 2, y / 4), so each block's edges land on the doubled and quadrupled source columns and rows
// and no blended colour appears anywhere.
TEST_F(Picture, StretchesByNearestNeighbourOverTheClientArea) {
    Capture picture = Reference(L"blocks.png", 100, 50);
    std::wstring folder = PrepareFolder(OpaqueIni(L"blocks.png"));
    ASSERT_TRUE(Copy(Pictures() + L"\\blocks.png", folder + L"\\blocks.png"));
    App run = Start(folder);
    ASSERT_TRUE(run.window);
    ASSERT_TRUE(PlaceClient(run.window, -1, -1, 200, 200));
    ExpectPainted(run.window, picture, 0, L"stretched");
    Finish(run);
}

struct Step {
    const char* name;
    void (*apply)(HWND window);
};

void Minimise(HWND window) {
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(WaitUntil([&] { return IsIconic(window) != FALSE; }));
}

void Restore(HWND window) {
    ShowWindow(window, SW_RESTORE);
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(window) && IsWindowVisible(window); }));
}

void Wider(HWND window) { EXPECT_TRUE(PlaceClient(window, -1, -1, 333, 170)); }
void Narrower(HWND window) { EXPECT_TRUE(PlaceClient(window, -1, -1, 290, 151)); }
void WiderAgain(HWND window) { EXPECT_TRUE(PlaceClient(window, -1, -1, 320, 165)); }
void Taller(HWND window) { EXPECT_TRUE(PlaceClient(window, -1, -1, 150, 301)); }
void Smaller(HWND window) { EXPECT_TRUE(PlaceClient(window, -1, -1, 123, 37)); }

// After each step the picture fills the whole client area again, at the new size: after growing
// past the size it had, after shrinking and growing within it, and after shrinking to a small part.
TEST_F(Picture, StillFillsTheClientAreaAfterResizingMinimisingAndRestoring) {
    Capture picture = Reference(L"blocks.png", 100, 50);
    App run = Start(PrepareFolder(OpaqueIni(Pictures() + L"\\blocks.png")));
    ASSERT_TRUE(run.window);
    const Step steps[] = {{"wider", Wider},         {"narrower", Narrower},   {"wider-again", WiderAgain},
                          {"taller", Taller},       {"minimised", Minimise},  {"restored", Restore},
                          {"smaller", Smaller},     {"minimised-again", Minimise}, {"restored-again", Restore}};
    for (const Step& step : steps) {
        step.apply(run.window);
        if (IsIconic(run.window)) continue;
        SCOPED_TRACE(step.name);
        ExpectPainted(run.window, picture, 1, std::wstring(step.name, step.name + std::strlen(step.name)));
    }
    Finish(run);
}

// Fully transparent pixels (red underneath) show pure white, part-transparent ones the colour
// blended over white, opaque ones their own colour.
TEST_F(Picture, TransparentRegionsShowPureWhite) {
    Capture picture = Reference(L"alpha.png", 100, 50);
    std::string rgba = ReadBytes(Pictures() + L"\\alpha.png.rgba");
    App run = Start(PrepareFolder(OpaqueIni(Pictures() + L"\\alpha.png")));
    ASSERT_TRUE(run.window);
    ASSERT_TRUE(PlaceClient(run.window, -1, -1, 200, 100));
    ExpectPainted(run.window, picture, 0, L"alpha");
    Capture shot = CaptureScreen(ClientOnScreen(run.window));
    size_t transparent = 0, notWhite = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (rgba.size() == 20000 && rgba[((y / 2) * 100 + x / 2) * 4 + 3] == 0) {
                ++transparent;
                notWhite += shot.At(x, y) != 0xFFFFFF;
            }
    EXPECT_GT(transparent, 0u);
    EXPECT_EQ(notWhite, 0u) << "of " << transparent << " transparent pixels";
    Finish(run);
}

// In the white-key mode the white that transparent pixels became is see-through: there the screen
// shows what it showed before the window opened, while the other pixels keep their colours.
// (The screen's own pixels are read, so this holds only where the screen shows the layering.)
TEST_F(Picture, TransparentRegionsAreSeeThroughInWhiteKeyMode) {
    Capture picture = Reference(L"alpha.png", 100, 50);
    std::string rgba = ReadBytes(Pictures() + L"\\alpha.png.rgba");
    ASSERT_EQ(rgba.size(), 20000u);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    Capture before = CaptureScreen(screen);
    App run = Start(PrepareFolder("[Picture]\r\nFileName=" + Utf8(Pictures()) + "\\alpha.png\r\n"));
    ASSERT_TRUE(run.window);
    ASSERT_TRUE(PlaceClient(run.window, -1, -1, 200, 100));
    RECT client = ClientOnScreen(run.window);
    Capture shot;
    size_t wrong = 0, seeThrough = 0;
    bool shown = WaitUntil([&] {
        shot = CaptureScreen(client);
        wrong = seeThrough = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                unsigned painted = picture.At(x / 2, y / 2);
                unsigned beneath = before.At(client.left + x, client.top + y);
                seeThrough += rgba[((y / 2) * 100 + x / 2) * 4 + 3] == 0;
                wrong += shot.At(x, y) != (painted == 0xFFFFFF ? beneath : painted);
            }
        return wrong == 0;
    });
    if (!shown) SaveEvidence(shot, L"white-key");
    EXPECT_GT(seeThrough, 0u);
    EXPECT_TRUE(shown) << wrong << " of " << shot.pixels.size() << " pixels wrong";
    Finish(run);
}

// A relative name means a file of the current folder, even when the executable's folder holds
// one of the same name.
TEST_F(Picture, RelativeNameIsFoundInTheCurrentFolder) {
    std::wstring folder = PrepareFolder(OpaqueIni(L"picture.png"));
    std::wstring current = folder + L"\\current";
    CreateDirectoryW(current.c_str(), nullptr);
    ASSERT_TRUE(Copy(Pictures() + L"\\alpha.png", folder + L"\\picture.png"));
    ASSERT_TRUE(Copy(Pictures() + L"\\blocks.png", current + L"\\picture.png"));
    App run = Launch(folder, L"Lunoxa.exe", current);
    WaitForWindow(run);
    ASSERT_TRUE(run.window);
    ASSERT_TRUE(PlaceClient(run.window, -1, -1, 200, 100));
    ExpectPainted(run.window, Reference(L"blocks.png", 100, 50), 0, L"current");
    Finish(run);
}

// Four blocks of colour in a metafile of 160 x 96 pixels at the screen's resolution.
struct Block {
    RECT area;
    COLORREF colour;
};
const Block metafileBlocks[] = {{{0, 0, 80, 48}, RGB(200, 30, 40)},
                                {{80, 0, 160, 48}, RGB(20, 160, 60)},
                                {{0, 48, 80, 96}, RGB(30, 60, 210)},
                                {{80, 48, 160, 96}, RGB(240, 200, 20)}};
const int METAFILE_WIDTH = 160, METAFILE_HEIGHT = 96;

void DrawBlocks(HDC dc) {
    for (const Block& block : metafileBlocks) {
        HBRUSH brush = CreateSolidBrush(block.colour);
        FillRect(dc, &block.area, brush);
        DeleteObject(brush);
    }
}

int ScreenDpi(int axis) {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, axis);
    ReleaseDC(nullptr, screen);
    return dpi;
}

bool WriteEnhancedMetafile(const std::wstring& path) {
    HDC screen = GetDC(nullptr);
    // The frame, in HIMETRIC, of the pixel size at the screen's resolution.
    RECT frame = {0, 0, MulDiv(METAFILE_WIDTH, 2540, ScreenDpi(LOGPIXELSX)),
                  MulDiv(METAFILE_HEIGHT, 2540, ScreenDpi(LOGPIXELSY))};
    HDC dc = CreateEnhMetaFileW(screen, path.c_str(), &frame, nullptr);
    ReleaseDC(nullptr, screen);
    if (!dc) return false;
    DrawBlocks(dc);
    HENHMETAFILE done = CloseEnhMetaFile(dc);
    return done && DeleteEnhMetaFile(done);
}

// A placeable Windows metafile: the Aldus header (its extent in units of 1/dpi inch) before the
// metafile's own records.
bool WritePlaceableMetafile(const std::wstring& path) {
    HDC dc = CreateMetaFileW(nullptr);
    if (!dc) return false;
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, METAFILE_WIDTH, METAFILE_HEIGHT, nullptr);
    DrawBlocks(dc);
    HMETAFILE done = CloseMetaFile(dc);
    if (!done) return false;
    std::string records(GetMetaFileBitsEx(done, 0, nullptr), '\0');
    GetMetaFileBitsEx(done, static_cast<UINT>(records.size()), &records[0]);
    DeleteMetaFile(done);
    WORD header[11] = {0xCDD7, 0x9AC6, 0, 0, 0, METAFILE_WIDTH, METAFILE_HEIGHT,
                       static_cast<WORD>(ScreenDpi(LOGPIXELSX)), 0, 0, 0};
    for (int i = 0; i < 10; ++i) header[10] ^= header[i];
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    bytes += records;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                                        &written, nullptr) && written == bytes.size();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return ok;
}

struct Metafile {
    const char* name;
    const wchar_t* file;
    bool (*write)(const std::wstring& path);
};

class PictureMetafile : public testing::TestWithParam<Metafile> {};

// WIC decodes no metafiles: they go through the OLE loader, which plays them at the screen's
// resolution. Inside each block (away from its edges, where playback may round either way) every
// pixel has the block's colour.
TEST_P(PictureMetafile, PaintsThroughTheOleLoader) {
    std::wstring folder = PrepareFolder(OpaqueIni(GetParam().file));
    ASSERT_TRUE(GetParam().write(folder + L"\\" + GetParam().file));
    App run = Start(folder);
    ASSERT_TRUE(run.window);
    ASSERT_TRUE(PlaceClient(run.window, -1, -1, METAFILE_WIDTH * 2, METAFILE_HEIGHT * 2));
    Capture shot;
    size_t wrong = 0;
    bool painted = WaitUntil([&] {
        shot = CaptureScreen(ClientOnScreen(run.window));
        wrong = 0;
        for (const Block& block : metafileBlocks) {
            unsigned colour = GetRValue(block.colour) << 16 | GetGValue(block.colour) << 8 | GetBValue(block.colour);
            for (int y = block.area.top * 2 + 3; y < block.area.bottom * 2 - 3; ++y)
                for (int x = block.area.left * 2 + 3; x < block.area.right * 2 - 3; ++x)
                    wrong += shot.At(x, y) != colour;
        }
        return wrong == 0;
    });
    if (!painted) SaveEvidence(shot, L"metafile");
    EXPECT_TRUE(painted) << wrong << " pixels inside the blocks have another colour";
    Finish(run);
}

const Metafile metafiles[] = {{"Enhanced", L"blocks.emf", WriteEnhancedMetafile},
                              {"Placeable", L"blocks.wmf", WritePlaceableMetafile}};

INSTANTIATE_TEST_SUITE_P(Kinds, PictureMetafile, testing::ValuesIn(metafiles),
                         [](const testing::TestParamInfo<Metafile>& info) { return std::string(info.param.name); });

// A file that is no picture the program can show, and how the case folder gets it.
struct BadFile {
    const char* name;
    const wchar_t* fileName;  // as the settings name it
    const wchar_t* generated;  // the generated file copied under that name, if any
    bool folder;               // a folder of that name instead of a file
};

class PictureBadFile : public testing::TestWithParam<BadFile> {};

// The window opens white, shows no message box, and closes normally.
TEST_P(PictureBadFile, OpensAWhiteWindowThatCloses) {
    const BadFile& bad = GetParam();
    ASSERT_FALSE(Pictures().empty()) << "LUNOXA_PICTURES must name the generated pictures";
    std::wstring folder = PrepareFolder(OpaqueIni(bad.fileName));
    if (bad.generated) {
        ASSERT_TRUE(Copy(Pictures() + L"\\" + bad.generated, folder + L"\\" + bad.fileName));
    }
    if (bad.folder) {
        ASSERT_TRUE(CreateDirectoryW((folder + L"\\" + bad.fileName).c_str(), nullptr));
    }
    App run = Start(folder);
    ASSERT_TRUE(run.window);
    ExpectWhite(run.window, L"client");
    EXPECT_FALSE(ShowsMessageBox(run.process.dwProcessId));
    PostMessageW(run.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Exited(run));
    Finish(run);
}

// With no picture the whole client area shows the back colour at every size, however the back
// buffer behind it was kept or replaced.
TEST(PictureNone, TheClientAreaStaysWhiteThroughResizes) {
    App run = Start(PrepareFolder(OpaqueIni(L"")));
    ASSERT_TRUE(run.window);
    const Step steps[] = {{"wider", Wider}, {"narrower", Narrower}, {"taller", Taller}, {"smaller", Smaller}};
    for (const Step& step : steps) {
        step.apply(run.window);
        SCOPED_TRACE(step.name);
        ExpectWhite(run.window, std::wstring(step.name, step.name + std::strlen(step.name)));
    }
    Finish(run);
}

const BadFile badFiles[] = {
    {"NoName", L"", nullptr, false},
    {"MissingFile", L"missing.png", nullptr, false},
    {"Folder", L"folder.png", nullptr, true},
    {"ZeroBytes", L"empty.png", L"broken-empty.png", false},
    {"TextNamedPng", L"text.png", L"broken-text.png", false},
    {"TruncatedPng", L"truncated.png", L"broken-truncated.png", false},
    {"TruncatedJpeg", L"truncated.jpg", L"broken-truncated.jpg", false},
    {"HeaderClaims30000Squared", L"huge.png", L"broken-huge.png", false},
    {"HeaderClaims20000Squared", L"large.png", L"broken-large.png", false},
    {"TiffMissingItsLaterStrips", L"strips.tif", L"broken-strips.tif", false},
    {"TruncatedBmp", L"truncated.bmp", L"broken-truncated.bmp", false},
    {"PngFailingItsChecksum", L"checksum.png", L"broken-checksum.png", false},
    // Refused from its frame header at once, within the time a window takes to appear.
    {"ProgressiveJpeg22500x33300", L"giant.jpg", L"broken-giant-progressive.jpg", false},
};

INSTANTIATE_TEST_SUITE_P(Files, PictureBadFile, testing::ValuesIn(badFiles),
                         [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// A photo whose EXIF orientation says it lies turned or mirrored, and the colours of the upright
// picture's quadrants (top left, top right, bottom left, bottom right). Stored, each is red, green
// over blue, yellow (scripts/make_oriented.py).
struct Photo {
    const char* name;
    const wchar_t* file;
    unsigned quadrants[4];
};

void PrintTo(const Photo& photo, std::ostream* out) { *out << photo.name; }

class PictureUpright : public testing::TestWithParam<Photo> {};

TEST_P(PictureUpright, IsShownTurnedUpright) {
    const Photo& photo = GetParam();
    ASSERT_FALSE(Pictures().empty()) << "LUNOXA_PICTURES must name the generated pictures";
    App run = Start(PrepareFolder(OpaqueIni(Pictures() + L"\\" + photo.file)));
    ASSERT_TRUE(run.window);
    ASSERT_TRUE(PlaceClient(run.window, -1, -1, 200, 200));
    Capture shot;
    const int at[4][2] = {{50, 50}, {150, 50}, {50, 150}, {150, 150}};
    bool upright = WaitUntil([&] {
        shot = CaptureScreen(ClientOnScreen(run.window));
        if (shot.width != 200 || shot.height != 200) return false;
        for (int i = 0; i < 4; ++i)
            if (Difference(shot.At(at[i][0], at[i][1]), photo.quadrants[i]) > 48) return false;
        return true;
    });
    if (!upright) SaveEvidence(shot, L"upright");
    EXPECT_TRUE(upright) << "quadrants " << (shot.pixels.empty() ? "none" : Hex(shot.At(50, 50)) + " " +
                                                Hex(shot.At(150, 50)) + " " + Hex(shot.At(50, 150)) + " " +
                                                Hex(shot.At(150, 150)));
    Finish(run);
}

const unsigned RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, YELLOW = 0xFFFF00;

INSTANTIATE_TEST_SUITE_P(Photos, PictureUpright,
                         testing::Values(Photo{"JpegTurnedClockwise", L"quadrants-6.jpg", {BLUE, RED, YELLOW, GREEN}},
                                         Photo{"JpegTurnedAnticlockwise", L"quadrants-8.jpg",
                                               {GREEN, YELLOW, RED, BLUE}},
                                         Photo{"JpegTurnedHalfRound", L"quadrants-3.jpg", {YELLOW, BLUE, GREEN, RED}},
                                         Photo{"TiffTurnedClockwise", L"quadrants-6.tif", {BLUE, RED, YELLOW, GREEN}}),
                         [](const testing::TestParamInfo<Photo>& info) { return std::string(info.param.name); });

// A large file that is no picture, made sparse where the file system allows: its first bytes
// (none, or random ones) and then zeros up to its size. Deleted when the test ends.
struct LargeFile {
    std::wstring path;
    LargeFile(const std::wstring& where, unsigned long long size, size_t randomHead) : path(where) {
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        std::string head(randomHead, '\0');
        unsigned seed = 12345;
        for (char& c : head) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
        DWORD written = 0;
        if (!head.empty()) WriteFile(file, head.data(), static_cast<DWORD>(head.size()), &written, nullptr);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        CloseHandle(file);
    }
    ~LargeFile() { DeleteFileW(path.c_str()); }
    LargeFile(const LargeFile&) = delete;
    LargeFile& operator=(const LargeFile&) = delete;
};

struct NoPicture {
    const char* name;
    size_t randomHead;
};

void PrintTo(const NoPicture& file, std::ostream* out) { *out << file.name; }

class PictureLargeNoPicture : public testing::TestWithParam<NoPicture> {};

// A 1.9 GB file of zeros, or of random bytes at its start, is refused at once: the window opens
// white as promptly as with a missing file, and meanwhile a second start is refused as always.
TEST_P(PictureLargeNoPicture, IsRefusedAtOnce) {
    std::wstring folder = PrepareFolder(OpaqueIni(L"video.mp4"));
    LargeFile large(folder + L"\\video.mp4", 1900000000ULL, GetParam().randomHead);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(large.path.c_str(), GetFileExInfoStandard, &data));
    ASSERT_EQ((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, 1900000000ULL);
    App run = Launch(folder);
    ASSERT_TRUE(WaitForWindow(run)) << "no window within the time a missing file takes, and then some";
    ExpectWhite(run.window, L"client");
    App second = Launch(folder);
    EXPECT_TRUE(WaitUntil([&] { return ShowsMessageBox(second.process.dwProcessId); }));
    EXPECT_TRUE(WindowsOf(second.process.dwProcessId, L"Lunoxa").empty());
    for (HWND refusal : WindowsOf(second.process.dwProcessId, L"#32770")) PostMessageW(refusal, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Exited(second));
    Finish(second);
    PostMessageW(run.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Exited(run));
    Finish(run);
}

INSTANTIATE_TEST_SUITE_P(Files, PictureLargeNoPicture,
                         testing::Values(NoPicture{"Zeros", 0}, NoPicture{"RandomStart", 1 << 20}),
                         [](const testing::TestParamInfo<NoPicture>& info) { return std::string(info.param.name); });

// A 14000 x 14000 PNG in three bands (red, green, blue from the top; scripts/make_large.py): its
// picture and the decoder's copy need more than the 2 GB of address space a 32-bit program has by
// default. Both builds show it. Decoding takes seconds under Wine, so the window is waited for long.
TEST_F(Picture, ShowsA14000SquarePng) {
    App run = Launch(PrepareFolder(OpaqueIni(Pictures() + L"\\large-14000.png")));
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::vector<HWND> windows = WindowsOf(run.process.dwProcessId, L"Lunoxa");
            run.window = windows.empty() ? nullptr : windows.front();
            return run.window != nullptr;
        },
        std::chrono::seconds(120)));
    ASSERT_TRUE(PlaceClient(run.window, -1, -1, 150, 150));
    Capture shot;
    bool shown = WaitUntil([&] {
        shot = CaptureScreen(ClientOnScreen(run.window));
        return shot.width == 150 && shot.height == 150 && shot.At(75, 25) == 0xFF0000 && shot.At(75, 75) == 0x00FF00 &&
               shot.At(75, 125) == 0x0000FF;
    });
    if (!shown) SaveEvidence(shot, L"large");
    EXPECT_TRUE(shown) << (shot.pixels.empty() ? std::string("no capture")
                                               : Hex(shot.At(75, 25)) + " " + Hex(shot.At(75, 75)) + " " +
                                                     Hex(shot.At(75, 125)));
    Finish(run);
}

}  // namespace
