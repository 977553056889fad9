// Pictures decoded from files and compared with reference decodings: PngSuite's images and their
// references, and one file of each format and variant with ImageMagick's own decoding, with WIC
// and without it. Many copies of the program run side by side, each from its own folder and in its
// own place on the screen, so that a few seconds cover a couple of dozen files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

using namespace e2e;

// The picture helpers of test_picture.cpp.
namespace pictures {
std::wstring FolderFromEnvironment(const wchar_t* variable);
std::string OpaqueIni(const std::wstring& picture);
bool ReadReference(const std::wstring& path, int width, int height, Capture& composited);
int Difference(unsigned a, unsigned b);
size_t Mismatches(const Capture& shot, const Capture& picture, int slack, int tolerance, std::string& first);
bool AllWhite(const Capture& shot);
bool ShowsMessageBox(DWORD processId);
}  // namespace pictures

namespace {

using namespace pictures;

// One file for one copy of the program, and what it must show.
struct Job {
    std::string name;
    std::wstring picture;
    Capture expected;  // empty when the file must fail quietly: a white window
    int tolerance = 0;
    bool failureAllowed = false;  // a damaged file that may load or fail, but nothing else
    // The outcome.
    App run;
    Capture shot;
    int width = 0, height = 0;  // the client size it gets
    int x = 0, y = 0;  // where its frame's corner goes
    bool sized = false;  // whether Windows reported the client size it must have
    bool movedAgain = false;
    int inRow = 0;
    bool done = false;
    bool loaded = false;
    std::string mismatch;  // the first wrong pixel of the latest look, if it had one
    std::string problem;
};

const int BATCH = 24;  // 6 x 4 places on the 1024 x 768 screen
const int PLACE_WIDTH = 170, PLACE_HEIGHT = 192, PLACES_PER_ROW = 6;
const int MAX_CLIENT = 160;

// The client size for a picture: its own, or, where a frame cannot be that narrow, the smallest
// whole multiple of its width that is wide enough (and of its height, kept within a place), so
// that every source pixel still becomes a whole block of screen pixels.
void ClientSizeFor(const Capture& picture, int& width, int& height) {
    if (picture.pixels.empty()) {
        width = height = 128;
        return;
    }
    int minimum = GetSystemMetrics(SM_CXMINTRACK);
    int kx = picture.width >= minimum ? 1 : (minimum + picture.width - 1) / picture.width;
    int ky = std::max(1, std::min(kx, MAX_CLIENT / picture.height));
    width = picture.width * kx;
    height = picture.height * ky;
}

// Whether the job's window shows what it must, now. Only the latest look counts: one taken while
// the window was still painting after its move says nothing when the next three show the picture.
bool Shows(Job& job) {
    job.mismatch.clear();
    RECT client = {};
    GetClientRect(job.run.window, &client);
    job.sized = client.right == job.width && client.bottom == job.height;
    if (!job.sized) return false;
    job.shot = CaptureScreen(ClientOnScreen(job.run.window));
    std::string first;
    job.loaded = !job.expected.pixels.empty() && Mismatches(job.shot, job.expected, 0, job.tolerance, first) == 0;
    if (job.loaded) return true;
    if (job.expected.pixels.empty() || job.failureAllowed) return AllWhite(job.shot);
    job.mismatch = first;
    return false;
}

// The name under which copies run with WIC's DLL disabled for them (by Wine's per-program
// settings), as on a system without WIC.
const wchar_t WITHOUT_WIC[] = L"LunoxaWithoutWic.exe";
const wchar_t WITHOUT_WIC_KEY[] = L"Software\\Wine\\AppDefaults\\LunoxaWithoutWic.exe";

// Disables WIC for copies named WITHOUT_WIC while it lives.
class WicDisabled {
public:
    WicDisabled() {
        HKEY key = nullptr;
        std::wstring path = std::wstring(WITHOUT_WIC_KEY) + L"\\DllOverrides";
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            set = RegSetValueExW(key, L"windowscodecs", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                                 sizeof(wchar_t)) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
    }
    WicDisabled(const WicDisabled&) = delete;
    WicDisabled& operator=(const WicDisabled&) = delete;
    ~WicDisabled() {
        RegDeleteKeyW(HKEY_CURRENT_USER, (std::wstring(WITHOUT_WIC_KEY) + L"\\DllOverrides").c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, WITHOUT_WIC_KEY);
    }
    bool set = false;
};

// Runs up to BATCH jobs at once: each copy of the program (named exe) from its own folder under
// folder, in its own place on the screen.
void RunBatch(std::vector<Job*> jobs, const std::wstring& folder, const wchar_t* exe) {
    for (size_t i = 0; i < jobs.size(); ++i) {
        std::wstring place = folder + L"\\" + std::to_wstring(i);
        CreateDirectoryW(place.c_str(), nullptr);
        CopyFileW(ExePath().c_str(), (place + L"\\" + exe).c_str(), FALSE);
        WriteBytes(place + L"\\Lunoxa.ini", OpaqueIni(jobs[i]->picture));
        jobs[i]->run = Launch(place, exe);
    }

    for (size_t i = 0; i < jobs.size(); ++i) {
        Job& job = *jobs[i];
        WaitUntil([&] {
            std::vector<HWND> windows = WindowsOf(job.run.process.dwProcessId, L"Lunoxa");
            job.run.window = windows.empty() ? nullptr : windows.front();
            return job.run.window != nullptr;
        });
        if (!job.run.window) {
            job.problem = "no window appeared";
            job.done = true;
            continue;
        }
        ClientSizeFor(job.expected, job.width, job.height);
        int slot = static_cast<int>(i);
        job.x = slot % PLACES_PER_ROW * PLACE_WIDTH;
        job.y = slot / PLACES_PER_ROW * PLACE_HEIGHT;
        MoveClient(job.run.window, job.x, job.y, job.width, job.height);
    }

    // Every window is watched at once, until it has shown the same three times in a row. One that
    // has the right size but has shown the wrong pixels for a few seconds is moved again, one
    // pixel taller and back: should the X window or the compositor still hold an earlier size,
    // that makes them take the size Windows reports. Its pixels must then be right as before.
    DWORD start = GetTickCount();
    for (bool pending = true; pending && GetTickCount() - start < 15000;) {
        pending = false;
        for (Job* job : jobs) {
            if (job->done) continue;
            job->inRow = Shows(*job) ? job->inRow + 1 : 0;
            job->done = job->inRow >= 3;
            pending = pending || !job->done;
            if (!job->done && job->sized && !job->movedAgain && GetTickCount() - start > 5000) {
                job->movedAgain = true;
                std::printf("%s: moved again, it showed %s\n", job->name.c_str(),
                            job->mismatch.empty() ? "other pixels" : job->mismatch.c_str());
                MoveClient(job->run.window, job->x, job->y, job->width, job->height + 1);
                MoveClient(job->run.window, job->x, job->y, job->width, job->height);
            }
        }
        Sleep(50);
    }

    for (Job* job : jobs) {
        if (!job->run.window) continue;
        if (!job->done) {
            job->problem = job->mismatch.empty() ? "the client area did not show the expected pixels" : job->mismatch;
            SaveEvidence(job->shot, std::wstring(job->name.begin(), job->name.end()));
        } else if (ShowsMessageBox(job->run.process.dwProcessId)) {
            job->problem = "a message box appeared";
        }
        PostMessageW(job->run.window, WM_CLOSE, 0, 0);
    }
    for (Job* job : jobs) {
        if (job->run.process.hProcess && !Exited(job->run) && job->problem.empty())
            job->problem = "the program did not end after WM_CLOSE";
        Finish(job->run);
    }
}

void RunAll(std::vector<Job>& jobs, const wchar_t* exe = L"Lunoxa.exe") {
    std::wstring folder = PrepareFolder();
    for (size_t first = 0; first < jobs.size(); first += BATCH) {
        std::vector<Job*> batch;
        for (size_t i = first; i < jobs.size() && i < first + BATCH; ++i) batch.push_back(&jobs[i]);
        std::wstring batchFolder = folder + L"\\" + std::to_wstring(first / BATCH);
        CreateDirectoryW(batchFolder.c_str(), nullptr);
        RunBatch(batch, batchFolder, exe);
    }
    for (const Job& job : jobs)
        if (!job.problem.empty()) ADD_FAILURE() << job.name << ": " << job.problem;
}

// The largest difference of a channel between the shot and the expected pixels it maps to.
int LargestDifference(const Job& job) {
    int most = 0;
    if (job.expected.pixels.empty() || job.shot.pixels.empty()) return most;
    for (int y = 0; y < job.shot.height; ++y)
        for (int x = 0; x < job.shot.width; ++x)
            most = std::max(most, Difference(job.shot.At(x, y),
                                             job.expected.At(x * job.expected.width / job.shot.width,
                                                             y * job.expected.height / job.shot.height)));
    return most;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A PNG's size, bit depth and colour type, from its header.
bool PngHeader(const std::wstring& path, int& width, int& height, int& depth, int& colourType) {
    std::string bytes = ReadBytes(path);
    if (bytes.size() < 26) return false;
    auto byte = [&](size_t at) { return static_cast<int>(static_cast<unsigned char>(bytes[at])); };
    width = byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
    height = byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23);
    depth = byte(24);
    colourType = byte(25);
    return true;
}

std::wstring Suite() {
    static const std::wstring folder = FolderFromEnvironment(L"LUNOXA_PNGSUITE");
    return folder;
}

std::wstring Pictures() {
    static const std::wstring folder = FolderFromEnvironment(L"LUNOXA_PICTURES");
    return folder;
}

std::string Narrow(const std::wstring& text) { return Utf8(text); }

std::string Stem(const std::wstring& file) { return Narrow(file.substr(0, file.find_last_of(L'.'))); }

// PngSuite's images: those with a reference (theirs; where they have none, ImageMagick's, made with
// the test pictures) and the damaged ones (x...), which have none.
std::vector<Job> SuiteJobs(bool damaged) {
    std::vector<Job> jobs;
    for (const std::wstring& file : FilesIn(Suite() + L"\\png", L"*.png")) {
        bool isDamaged = file[0] == L'x';
        if (isDamaged != damaged) continue;
        Job job;
        job.name = Stem(file);
        job.picture = Suite() + L"\\png\\" + file;
        std::wstring reference = Suite() + L"\\rgba\\" + file.substr(0, file.size() - 4) + L".rgba";
        if (GetFileAttributesW(reference.c_str()) == INVALID_FILE_ATTRIBUTES && !damaged)
            reference = Pictures() + L"\\pngsuite\\" + file + L".rgba";
        int width = 0, height = 0, depth = 0, colourType = 0;
        if (GetFileAttributesW(reference.c_str()) != INVALID_FILE_ATTRIBUTES) {
            EXPECT_TRUE(PngHeader(job.picture, width, height, depth, colourType) &&
                        ReadReference(reference, width, height, job.expected))
                << "cannot read " << Narrow(reference);
            // The references round 16-bit samples to 8 bits (v * 255 / 65535), WIC keeps their high
            // byte: one step apart, or two where a colour and its alpha both differ by one.
            bool alpha = colourType == 4 || colourType == 6;
            job.tolerance = depth == 16 ? (alpha ? 2 : 1) : 0;
            job.failureAllowed = damaged;
        } else if (!damaged) {
            ADD_FAILURE() << "no reference for " << Narrow(file);
            continue;
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

class PngSuite : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Suite().empty()) << "LUNOXA_PNGSUITE must name PngSuite's folder";
        ASSERT_FALSE(Pictures().empty()) << "LUNOXA_PICTURES must name the generated pictures";
    }
};

// Every valid image paints exactly its reference pixels, composited over white.
TEST_F(PngSuite, EveryValidImagePaintsItsReference) {
    std::vector<Job> jobs = SuiteJobs(false);
    ASSERT_GT(jobs.size(), 150u);
    RunAll(jobs);
    for (const Job& job : jobs)
        if (LargestDifference(job) > 0)
            std::printf("PngSuite: %s differs by up to %d\n", job.name.c_str(), LargestDifference(job));
}

// Every damaged image fails quietly: a white window that closes; the few for which a reference was
// made (a decoder may accept them) may also paint exactly that.
TEST_F(PngSuite, EveryDamagedImageFailsQuietly) {
    std::vector<Job> jobs = SuiteJobs(true);
    ASSERT_GT(jobs.size(), 10u);
    RunAll(jobs);
    for (const Job& job : jobs)
        if (job.loaded) std::printf("PngSuite: damaged %s loaded and matches its reference\n", job.name.c_str());
}

// The generated files of formats.txt: NAME WIDTH HEIGHT TOLERANCE a line, optionally only those
// whose names start with one of prefixes.
std::vector<Job> FormatJobs(const std::vector<std::string>& prefixes) {
    std::vector<Job> jobs;
    std::istringstream list(ReadBytes(Pictures() + L"\\formats.txt"));
    std::string name;
    int width = 0, height = 0, tolerance = 0;
    while (list >> name >> width >> height >> tolerance) {
        bool wanted = prefixes.empty();
        for (const std::string& prefix : prefixes) wanted = wanted || name.compare(0, prefix.size(), prefix) == 0;
        if (!wanted) continue;
        Job job;
        job.name = name;
        job.picture = Pictures() + L"\\" + std::wstring(name.begin(), name.end());
        job.tolerance = tolerance;
        EXPECT_TRUE(ReadReference(job.picture + L".rgba", width, height, job.expected)) << "no reference for " << name;
        jobs.push_back(std::move(job));
    }
    return jobs;
}

class PictureFormats : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(Pictures().empty()) << "LUNOXA_PICTURES must name the generated pictures"; }
};

// Each format and variant paints what ImageMagick decodes, within the tolerance of its line
// (none for lossless formats, a little for JPEG's decoders).
TEST_F(PictureFormats, PaintLikeImageMagickDecodesThem) {
    std::vector<Job> jobs = FormatJobs({});
    ASSERT_GT(jobs.size(), 10u);
    RunAll(jobs);
    for (const Job& job : jobs)
        std::printf("PictureFormats: %s differs by up to %d (tolerance %d)\n", job.name.c_str(), LargestDifference(job),
                    job.tolerance);
}

// Where WIC is missing the program still starts, and the OLE loader paints what it decodes on
// every system: bitmaps and single icons. A PNG, which only WIC decodes, leaves the window white.
TEST_F(PictureFormats, PaintThroughTheOleLoaderWithoutWic) {
    WicDisabled disabled;
    ASSERT_TRUE(disabled.set);
    std::vector<Job> jobs = FormatJobs({"bmp-", "icon-single"});
    ASSERT_GT(jobs.size(), 5u);
    Job png;
    png.name = "blocks.png";
    png.picture = Pictures() + L"\\blocks.png";
    jobs.push_back(std::move(png));
    RunAll(jobs, WITHOUT_WIC);
    for (const Job& job : jobs)
        if (!job.expected.pixels.empty())
            std::printf("PictureFormats without WIC: %s differs by up to %d\n", job.name.c_str(), LargestDifference(job));
}

}  // namespace
