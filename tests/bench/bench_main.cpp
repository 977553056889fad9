// The benchmark driver: starts Lunoxa.exe and the baselines under one display and measures, side by
// side, start-up to first paint, redraw on resize, peak private bytes and executable sizes; it
// prints a table and writes the figures as JSON. A missed target is reported, never a failure.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backdrop.h"
#include "files.h"
#include "wic_decode.h"

namespace {

using e2e::ReadBytes;
using e2e::Utf8;
using e2e::WriteBytes;

// ---- Time, processes and windows ------------------------------------------------------------

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Keeps the driver's own windows answering while it waits.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

struct Run {
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
};

bool Launch(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder, Run& run) {
    std::wstring command = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    run = Run();
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                       &run.process))
        return true;
    std::fprintf(stderr, "bench: cannot start %s: error %lu\n", Utf8(command).c_str(), GetLastError());
    return false;
}

// Closes the window as a user does and waits for the process; by force (its id) if it hangs.
void Finish(Run& run) {
    if (!run.process.hProcess) return;
    if (WaitForSingleObject(run.process.hProcess, 0) != WAIT_OBJECT_0) {
        if (run.window) PostMessageW(run.window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(run.process.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(run.process.hProcess, 1);
        WaitForSingleObject(run.process.hProcess, 5000);
    }
    CloseHandle(run.process.hProcess);
    CloseHandle(run.process.hThread);
    run = Run();
}

// The process's visible top-level window of a class, or null.
HWND WindowOf(DWORD processId, const wchar_t* className) {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, className, nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window)) return window;
    }
    return nullptr;
}

POINT ClientPoint(HWND window, int x, int y) {
    POINT point = {x, y};
    ClientToScreen(window, &point);
    return point;
}

SIZE ClientSize(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

// ---- Colours ---------------------------------------------------------------------------------

const int TOLERANCE = 24;
const COLORREF BACKDROP = RGB(0, 128, 0);

// True when a screen pixel (COLORREF) is within the tolerance of a 0x00RRGGBB colour.
bool Near(COLORREF pixel, unsigned rgb) {
    if (pixel == CLR_INVALID) return false;
    int dr = static_cast<int>(GetRValue(pixel)) - static_cast<int>((rgb >> 16) & 0xFF);
    int dg = static_cast<int>(GetGValue(pixel)) - static_cast<int>((rgb >> 8) & 0xFF);
    int db = static_cast<int>(GetBValue(pixel)) - static_cast<int>(rgb & 0xFF);
    return std::abs(dr) <= TOLERANCE && std::abs(dg) <= TOLERANCE && std::abs(db) <= TOLERANCE;
}

// The picture's pixel that a nearest-neighbour stretch to width x height shows at (x, y).
unsigned Sample(const bench::Decoded& picture, int width, int height, int x, int y) {
    long long sx = static_cast<long long>(x) * picture.width / width;
    long long sy = static_cast<long long>(y) * picture.height / height;
    return picture.bits[sy * picture.width + sx] & 0x00FFFFFF;
}

// ---- Executables -----------------------------------------------------------------------------

// The DLLs a PE file imports, from its import directory; false when the file is no PE image.
bool ImportedDlls(const std::string& image, std::vector<std::string>& dlls) {
    dlls.clear();
    if (image.size() < sizeof(IMAGE_DOS_HEADER)) return false;
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    size_t nt = static_cast<size_t>(dos->e_lfanew);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || nt + sizeof(IMAGE_NT_HEADERS64) > image.size()) return false;
    const IMAGE_NT_HEADERS32* headers = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + nt);
    if (headers->Signature != IMAGE_NT_SIGNATURE) return false;
    DWORD importRva = 0;
    if (headers->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        importRva = reinterpret_cast<const IMAGE_NT_HEADERS64*>(headers)
                        ->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    else
        importRva = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    size_t sectionsAt = nt + 4 + sizeof(IMAGE_FILE_HEADER) + headers->FileHeader.SizeOfOptionalHeader;
    int sectionCount = headers->FileHeader.NumberOfSections;
    if (sectionsAt + sectionCount * sizeof(IMAGE_SECTION_HEADER) > image.size()) return false;
    const IMAGE_SECTION_HEADER* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(image.data() + sectionsAt);
    // A relative virtual address as an offset into the file, or 0 when no section holds it.
    auto offsetOf = [&](DWORD rva) -> size_t {
        for (int i = 0; i < sectionCount; ++i) {
            DWORD start = sections[i].VirtualAddress;
            DWORD size = std::max(sections[i].Misc.VirtualSize, sections[i].SizeOfRawData);
            if (rva >= start && rva < start + size) {
                size_t offset = sections[i].PointerToRawData + (rva - start);
                return offset < image.size() ? offset : 0;
            }
        }
        return 0;
    };
    if (importRva == 0) return true;
    size_t at = offsetOf(importRva);
    if (at == 0) return false;
    for (; at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= image.size(); at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const IMAGE_IMPORT_DESCRIPTOR* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + at);
        if (entry->Name == 0 && entry->FirstThunk == 0) break;
        size_t name = offsetOf(entry->Name);
        if (name == 0) return false;
        std::string dll(image.c_str() + name);
        for (char& c : dll) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        dlls.push_back(dll);
    }
    return true;
}

// DLLs that every Windows since 2000 carries.
bool ShipsWithWindows(const std::string& dll) {
    static const char* const system[] = {"kernel32.dll", "user32.dll",  "gdi32.dll",   "ole32.dll",
                                         "oleaut32.dll", "msvcrt.dll",  "advapi32.dll", "shell32.dll",
                                         "comctl32.dll", "comdlg32.dll", "version.dll", "ntdll.dll",
                                         "shlwapi.dll",  "winmm.dll",   "ws2_32.dll",  "imm32.dll"};
    for (const char* name : system)
        if (dll == name) return true;
    return false;
}

// ---- Measurements ----------------------------------------------------------------------------

struct Paths {
    std::wstring lunoxa, lunoxa64, bare, decode, big, small, large, json, work, giant, progressive;
};

const std::string OPAQUE_INI = "[Window]\r\nHalf=True\r\nRate=100\r\n";

// A fresh folder holding a copy of Lunoxa.exe (the 32-bit build, or exe); its settings are written
// before each start.
std::wstring LunoxaFolder(const Paths& paths, const std::wstring& exe = std::wstring()) {
    std::wstring folder = paths.work + (exe.empty() ? L"\\lunoxa" : L"\\lunoxa-other");
    CreateDirectoryW(paths.work.c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    CopyFileW((exe.empty() ? paths.lunoxa : exe).c_str(), (folder + L"\\Lunoxa.exe").c_str(), FALSE);
    return folder;
}

std::string IniFor(const std::wstring& picture) {
    return picture.empty() ? OPAQUE_INI : "[Picture]\r\nFileName=" + Utf8(picture) + "\r\n" + OPAQUE_INI;
}

// Starts exe and waits until the pixel at its window's client centre shows the colour that
// expected gives for the client size; ms is the time from just before CreateProcess. The
// process is left running, its window in run.window.
template <class Expected>
bool TimeFirstPaint(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder,
                    const wchar_t* className, Expected expected, double& ms, Run& run) {
    HDC screen = GetDC(nullptr);
    double start = Now();
    if (!Launch(exe, arguments, folder, run)) {
        ReleaseDC(nullptr, screen);
        return false;
    }
    bool painted = false;
    while (Now() - start < 30000) {
        if (!run.window) run.window = WindowOf(run.process.dwProcessId, className);
        if (run.window) {
            SIZE size = ClientSize(run.window);
            if (size.cx > 0 && size.cy > 0) {
                POINT centre = ClientPoint(run.window, size.cx / 2, size.cy / 2);
                if (Near(GetPixel(screen, centre.x, centre.y), expected(size.cx, size.cy))) {
                    painted = true;
                    break;
                }
            }
        }
        if (WaitForSingleObject(run.process.hProcess, 0) == WAIT_OBJECT_0) break;
        Sleep(0);
    }
    ms = Now() - start;
    ReleaseDC(nullptr, screen);
    if (!painted) std::fprintf(stderr, "bench: %s never painted the expected colour\n", Utf8(exe).c_str());
    return painted;
}

// Runs the decode-only program to its end; ms from just before CreateProcess to its exit.
bool TimeDecode(const Paths& paths, double& ms) {
    Run run;
    double start = Now();
    if (!Launch(paths.decode, L"\"" + paths.big + L"\"", paths.work, run)) return false;
    WaitForSingleObject(run.process.hProcess, 60000);
    ms = Now() - start;
    DWORD code = 1;
    GetExitCodeProcess(run.process.hProcess, &code);
    Finish(run);
    if (code != 0) std::fprintf(stderr, "bench: decode-only baseline failed (exit %lu)\n", code);
    return code == 0;
}

struct StartUp {
    std::vector<double> bare, plain, decode, picture;
    SIZE client = {};
};

bool MeasureStartUp(const Paths& paths, const bench::Decoded& big, int repetitions, StartUp& out) {
    std::wstring folder = LunoxaFolder(paths);
    auto white = [](int, int) { return 0x00FFFFFFu; };
    auto picture = [&big](int width, int height) { return Sample(big, width, height, width / 2, height / 2); };
    // One round that is not counted: it fills the caches and tells the client size for the bare program.
    for (int round = -1; round < repetitions; ++round) {
        double ms = 0;
        Run run;
        if (!WriteBytes(folder + L"\\Lunoxa.ini", IniFor(L""))) return false;
        bool ok = TimeFirstPaint(folder + L"\\Lunoxa.exe", L"", folder, L"Lunoxa", white, ms, run);
        if (ok && round < 0) out.client = ClientSize(run.window);
        Finish(run);
        if (!ok) return false;
        if (round >= 0) out.plain.push_back(ms);
        Sleep(200);

        wchar_t size[64];
        wsprintfW(size, L"%ld %ld", out.client.cx, out.client.cy);
        ok = TimeFirstPaint(paths.bare, size, paths.work, L"LunoxaBenchBare", white, ms, run);
        Finish(run);
        if (!ok) return false;
        if (round >= 0) out.bare.push_back(ms);
        Sleep(200);

        if (!TimeDecode(paths, ms)) return false;
        if (round >= 0) out.decode.push_back(ms);
        Sleep(200);

        if (!WriteBytes(folder + L"\\Lunoxa.ini", IniFor(paths.big))) return false;
        ok = TimeFirstPaint(folder + L"\\Lunoxa.exe", L"", folder, L"Lunoxa", picture, ms, run);
        Finish(run);
        if (!ok) return false;
        if (round >= 0) out.picture.push_back(ms);
        Sleep(200);
        std::printf(".");
        std::fflush(stdout);
    }
    std::printf("\n");
    return true;
}

// A file that is no picture, sparse where the file system allows: head random bytes, then zeros
// up to size.
bool MakeNoPicture(const std::wstring& path, unsigned long long size, size_t head) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes(head, '\0');
    unsigned seed = 2024;
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    DWORD written = 0;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    bool ok = (bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) &&
              SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!ok) std::fprintf(stderr, "bench: cannot make %s\n", Utf8(path).c_str());
    return ok;
}

struct Refusal {
    std::vector<double> missing, zeros, random;
};

// Start-up to the white window with a picture name that names no file, a 1.9 GB file of zeros and
// one that starts with 1 MiB of random bytes, in turns. The large files are deleted afterwards.
bool MeasureRefusal(const Paths& paths, int repetitions, Refusal& out) {
    std::wstring folder = LunoxaFolder(paths);
    const unsigned long long SIZE_BYTES = 1900000000ULL;
    std::wstring zeros = folder + L"\\zeros.mp4", random = folder + L"\\random.mp4";
    bool ok = MakeNoPicture(zeros, SIZE_BYTES, 0) && MakeNoPicture(random, SIZE_BYTES, 1 << 20);
    auto white = [](int, int) { return 0x00FFFFFFu; };
    const std::wstring names[3] = {folder + L"\\missing.mp4", zeros, random};
    std::vector<double>* samples[3] = {&out.missing, &out.zeros, &out.random};
    // The order turns from round to round, so that no file always follows the same one.
    for (int round = -1; ok && round < repetitions; ++round)
        for (int turn = 0; ok && turn < 3; ++turn) {
            int i = (turn + round + 3) % 3;
            Run run;
            double ms = 0;
            ok = WriteBytes(folder + L"\\Lunoxa.ini", IniFor(names[i])) &&
                 TimeFirstPaint(folder + L"\\Lunoxa.exe", L"", folder, L"Lunoxa", white, ms, run);
            Finish(run);
            if (ok && round >= 0) samples[i]->push_back(ms);
            Sleep(200);
        }
    DeleteFileW(zeros.c_str());
    DeleteFileW(random.c_str());
    return ok;
}

// The two client sizes a resize alternates between, and the client point whose colour tells them
// apart on a picture that changes from left to right.
const SIZE SIZES[2] = {{800, 600}, {1000, 700}};
const POINT PROBE = {700, 300};

// Polls the screen at point until it shows colour; false after a timeout.
bool WaitForPixel(HDC screen, POINT point, unsigned colour, double timeoutMs = 10000) {
    double start = Now();
    while (!Near(GetPixel(screen, point.x, point.y), colour)) {
        if (Now() - start > timeoutMs) return false;
        Pump();
        Sleep(0);
    }
    return true;
}

// Resizes another process's window through SetWindowPos, alternately to each of SIZES, resizes
// times; each sample is the time until the probe point shows the colour expected gives for the size.
template <class Expected>
bool ResizeLoop(HWND window, int resizes, Expected expected, std::vector<double>& samples) {
    RECT frame = {};
    GetWindowRect(window, &frame);
    SIZE client = ClientSize(window);
    int extraWidth = (frame.right - frame.left) - client.cx, extraHeight = (frame.bottom - frame.top) - client.cy;
    HDC screen = GetDC(nullptr);
    bool ok = true;
    for (int i = 0; ok && i <= resizes; ++i) {
        const SIZE& size = SIZES[(i + 1) % 2];
        unsigned colour = expected(size);
        double start = Now();
        // The first resize also moves the frame to the screen's corner; it is not counted.
        SetWindowPos(window, nullptr, 0, 0, size.cx + extraWidth, size.cy + extraHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE | (i == 0 ? 0 : SWP_NOMOVE));
        POINT probe = ClientPoint(window, PROBE.x, PROBE.y);
        ok = WaitForPixel(screen, probe, colour);
        if (i > 0) samples.push_back(Now() - start);
        SIZE now = ClientSize(window);
        if (now.cx != size.cx || now.cy != size.cy) {
            std::fprintf(stderr, "bench: the window took %ldx%ld, not %ldx%ld\n", now.cx, now.cy, size.cx, size.cy);
            ok = false;
        }
    }
    if (!ok) std::fprintf(stderr, "bench: a resized frame never showed on screen\n");
    ReleaseDC(nullptr, screen);
    return ok;
}

struct Redraw {
    std::vector<double> lunoxa, stretch, floor;
    long long peakPrivate = 0, privateNow = 0, peakWorkingSet = 0;
};

// Reads the memory counters of a running process into out.
bool ReadMemory(const Run& run, Redraw& out) {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, run.process.dwProcessId);
    bool ok = process && GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                              sizeof counters);
    if (ok) {
        out.peakPrivate = static_cast<long long>(counters.PeakPagefileUsage);
        out.privateNow = static_cast<long long>(counters.PrivateUsage);
        out.peakWorkingSet = static_cast<long long>(counters.PeakWorkingSetSize);
    } else {
        std::fprintf(stderr, "bench: cannot read the process's memory counters: error %lu\n", GetLastError());
    }
    if (process) CloseHandle(process);
    return ok;
}

struct GiantRefusal {
    std::vector<double> giant, missing;
    long long giantPeak = 0, missingPeak = 0;  // the largest of the repetitions
};

// The build exe starting with a progressive JPEG of 22500 x 33300 pixels (a plain colour, a few
// MB), more than it holds, and with a picture name that names no file, in turns: the start-up to
// the white window and the peak working set of each.
bool MeasureGiant(const Paths& paths, const std::wstring& exe, int repetitions, GiantRefusal& out) {
    std::wstring folder = LunoxaFolder(paths, exe);
    auto white = [](int, int) { return 0x00FFFFFFu; };
    const std::wstring names[2] = {paths.giant, folder + L"\\missing.jpg"};
    std::vector<double>* samples[2] = {&out.giant, &out.missing};
    long long* peaks[2] = {&out.giantPeak, &out.missingPeak};
    bool ok = true;
    for (int round = -1; ok && round < repetitions; ++round)
        for (int i = 0; ok && i < 2; ++i) {
            Run run;
            Redraw memory;
            double ms = 0;
            ok = WriteBytes(folder + L"\\Lunoxa.ini", IniFor(names[i])) &&
                 TimeFirstPaint(folder + L"\\Lunoxa.exe", L"", folder, L"Lunoxa", white, ms, run) &&
                 ReadMemory(run, memory);
            Finish(run);
            if (!ok || round < 0) continue;
            samples[i]->push_back(ms);
            *peaks[i] = std::max(*peaks[i], memory.peakWorkingSet);
        }
    return ok;
}

// Lunoxa showing picture until its client's centre has the colour that expected gives: its peak
// working set, which Wine reports as the process's VmHWM, and the start-up time.
template <class Expected>
bool MeasurePeak(const Paths& paths, const std::wstring& picture, Expected expected, long long& peakWorkingSet,
                 double& ms) {
    std::wstring folder = LunoxaFolder(paths);
    Run run;
    Redraw memory;
    bool ok = WriteBytes(folder + L"\\Lunoxa.ini", IniFor(picture)) &&
              TimeFirstPaint(folder + L"\\Lunoxa.exe", L"", folder, L"Lunoxa", expected, ms, run) &&
              ReadMemory(run, memory);
    Finish(run);
    peakWorkingSet = memory.peakWorkingSet;
    return ok;
}

// Lunoxa showing picture, resized through SetWindowPos between SIZES, and the bare program showing
// the same file, resized the same way: (a) doing one StretchBlt into a client-size memory bitmap
// and one BitBlt per resize, (b) one BitBlt of a bitmap stretched beforehand. All three pay
// the resize itself, which a window of another process cannot avoid. They take turns, rounds
// times, so that the machine's changing load falls on all three alike.
bool MeasureRedraw(const Paths& paths, const std::wstring& file, const bench::Decoded& picture, int rounds,
                   int resizes, bool memory, Redraw& out) {
    std::wstring folder = LunoxaFolder(paths);
    if (!WriteBytes(folder + L"\\Lunoxa.ini", IniFor(file))) return false;
    auto centre = [&picture](int width, int height) { return Sample(picture, width, height, width / 2, height / 2); };
    auto probe = [&picture](SIZE size) { return Sample(picture, size.cx, size.cy, PROBE.x, PROBE.y); };
    bool ok = true;
    for (int round = 0; ok && round < rounds; ++round) {
        Run run;
        double ms = 0;
        ok = TimeFirstPaint(folder + L"\\Lunoxa.exe", L"", folder, L"Lunoxa", centre, ms, run) &&
             ResizeLoop(run.window, resizes, probe, out.lunoxa) && (!memory || round > 0 || ReadMemory(run, out));
        Finish(run);
        const wchar_t* modes[2] = {L"stretch", L"blit"};
        std::vector<double>* samples[2] = {&out.stretch, &out.floor};
        for (int i = 0; ok && i < 2; ++i) {
            wchar_t arguments[64];
            wsprintfW(arguments, L"%ld %ld %s ", SIZES[0].cx, SIZES[0].cy, modes[i]);
            ok = TimeFirstPaint(paths.bare, arguments + (L"\"" + file + L"\""), paths.work, L"LunoxaBenchBare", centre,
                                ms, run) &&
                 ResizeLoop(run.window, resizes, probe, *samples[i]);
            Finish(run);
        }
    }
    return ok;
}

struct Executable {
    std::string name;
    long long bytes = 0;
    long long alphaIconBytes = 0;  // the icon images in 32 bits with alpha, PNG among them
    std::vector<std::string> dlls;
    bool systemOnly = true;
};

// Adds up the RT_ICON images that are 32-bit bitmaps or PNG files: what the icon sizes of Windows
// Vista and later cost, beside the three 16-colour and monochrome images of old systems.
BOOL CALLBACK AddAlphaIcon(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR total) {
    HRSRC found = FindResourceW(module, name, type);
    DWORD size = found ? SizeofResource(module, found) : 0;
    const unsigned char* data = found ? static_cast<const unsigned char*>(LockResource(LoadResource(module, found)))
                                      : nullptr;
    bool png = data && size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G';
    bool alpha = data && size >= 16 && data[14] == 32 && data[15] == 0;  // BITMAPINFOHEADER's biBitCount
    if (png || alpha) *reinterpret_cast<long long*>(total) += size;
    return TRUE;
}

bool MeasureExecutable(const std::string& name, const std::wstring& path, Executable& out) {
    std::string image = ReadBytes(path);
    out.name = name;
    out.bytes = static_cast<long long>(image.size());
    if (image.empty() || !ImportedDlls(image, out.dlls)) {
        std::fprintf(stderr, "bench: cannot read the imports of %s\n", Utf8(path).c_str());
        return false;
    }
    for (const std::string& dll : out.dlls) out.systemOnly = out.systemOnly && ShipsWithWindows(dll);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module) {
        EnumResourceNamesW(module, MAKEINTRESOURCEW(3), AddAlphaIcon, reinterpret_cast<LONG_PTR>(&out.alphaIconBytes));
        FreeLibrary(module);
    }
    return true;
}

// ---- Report ----------------------------------------------------------------------------------

struct Row {
    std::string name;
    double value, baseline, target;  // the target as a ratio of value to baseline; 0 for none
    std::string unit;
};

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string Samples(const std::vector<double>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + Number(values[i]);
    return text + "]";
}

std::string DllList(const std::vector<std::string>& dlls) {
    std::string text = "[";
    for (size_t i = 0; i < dlls.size(); ++i) text += (i ? ", \"" : "\"") + dlls[i] + "\"";
    return text + "]";
}

std::wstring Argument(int argc, wchar_t** argv, int index) { return index < argc ? argv[index] : L""; }

std::wstring Environment(const wchar_t* name) {
    wchar_t value[32768];
    DWORD length = GetEnvironmentVariableW(name, value, 32768);
    return length > 0 && length < 32768 ? std::wstring(value, length) : std::wstring();
}

}  // namespace

// bench_driver BARE DECODE BIG_JPEG SMALL_JPEG JSON LUNOXA64 LARGE_PNG REPETITIONS RESIZES GIANT_JPEG
// PROGRESSIVE_JPEG, with LUNOXA_EXE
// naming the 32-bit Lunoxa.exe and LUNOXA_WORK a folder to work in (as scripts/e2e run sets them).
int wmain(int argc, wchar_t** argv) {
    Paths paths;
    paths.lunoxa = Environment(L"LUNOXA_EXE");
    paths.work = Environment(L"LUNOXA_WORK");
    paths.bare = Argument(argc, argv, 1);
    paths.decode = Argument(argc, argv, 2);
    paths.big = Argument(argc, argv, 3);
    paths.small = Argument(argc, argv, 4);
    paths.json = Argument(argc, argv, 5);
    paths.lunoxa64 = Argument(argc, argv, 6);
    paths.large = Argument(argc, argv, 7);
    int repetitions = argc > 8 ? _wtoi(argv[8]) : 7;
    int resizes = argc > 9 ? _wtoi(argv[9]) : 40;
    paths.giant = Argument(argc, argv, 10);
    paths.progressive = Argument(argc, argv, 11);
    if (paths.lunoxa.empty() || paths.work.empty() || paths.lunoxa64.empty() || paths.large.empty() ||
        paths.giant.empty() || paths.progressive.empty() || repetitions < 1 || resizes < 2) {
        std::fprintf(stderr,
                     "usage: bench_driver BARE DECODE BIG SMALL JSON LUNOXA64 LARGE REPETITIONS RESIZES GIANT PROGRESSIVE\n");
        return 2;
    }
    if (FAILED(CoInitialize(nullptr))) return 3;
    bench::Decoded big, small;
    if (!bench::DecodeFile(paths.big.c_str(), big) || !bench::DecodeFile(paths.small.c_str(), small)) {
        std::fprintf(stderr, "bench: cannot decode the benchmark pictures\n");
        return 1;
    }
    e2e::Backdrop backdrop(BACKDROP);

    std::printf("start-up, %d repetitions ", repetitions);
    StartUp startUp;
    if (!MeasureStartUp(paths, big, repetitions, startUp)) return 1;
    const int ROUNDS = 3;
    std::printf("redraw on resize, %d rounds of %d resizes each\n", ROUNDS, resizes);
    Redraw redrawBig, redrawSmall;
    if (!MeasureRedraw(paths, paths.big, big, ROUNDS, resizes, true, redrawBig)) return 1;
    if (!MeasureRedraw(paths, paths.small, small, ROUNDS, resizes, false, redrawSmall)) return 1;
    std::printf("a file that is no picture, %d repetitions\n", repetitions);
    Refusal refusal;
    if (!MeasureRefusal(paths, repetitions, refusal)) return 1;
    std::printf("a 22500x33300 progressive JPEG refused, each build, %d repetitions\n", repetitions);
    GiantRefusal giant32, giant64;
    if (!MeasureGiant(paths, paths.lunoxa, repetitions, giant32) ||
        !MeasureGiant(paths, paths.lunoxa64, repetitions, giant64))
        return 1;
    std::printf("the 6000x4000 picture as a progressive JPEG\n");
    long long progressivePeak = 0;
    double progressiveMs = 0;
    auto centre = [&big](int width, int height) { return Sample(big, width, height, width / 2, height / 2); };
    if (!MeasurePeak(paths, paths.progressive, centre, progressivePeak, progressiveMs)) return 1;
    std::printf("the largest picture the 32-bit build shows\n");
    long long largePeak = 0;
    double largeMs = 0;
    // The large picture has three bands, green across the middle.
    if (!MeasurePeak(paths, paths.large, [](int, int) { return 0x0000FF00u; }, largePeak, largeMs)) return 1;
    // The width of a PNG lies in its header at 16, big-endian; the picture is square.
    std::string header = ReadBytes(paths.large).substr(0, 24);
    double LARGE_SIDE = header.size() == 24 ? static_cast<double>(static_cast<unsigned char>(header[16]) << 24 |
                                                                  static_cast<unsigned char>(header[17]) << 16 |
                                                                  static_cast<unsigned char>(header[18]) << 8 |
                                                                  static_cast<unsigned char>(header[19]))
                                            : 0;
    const std::string LARGE_NAME = std::to_string(static_cast<long long>(LARGE_SIDE)) + "x" +
                                   std::to_string(static_cast<long long>(LARGE_SIDE)) + " PNG, 32-bit";
    Executable exe32, exe64, bare;
    if (!MeasureExecutable("Lunoxa.exe (32-bit)", paths.lunoxa, exe32) ||
        !MeasureExecutable("Lunoxa.exe (64-bit)", paths.lunoxa64, exe64) ||
        !MeasureExecutable("bare.exe (32-bit)", paths.bare, bare))
        return 1;

    const double MiB = 1024.0 * 1024.0;
    double pictureBytes = static_cast<double>(big.width) * big.height * 4;
    double clientBytes = static_cast<double>(SIZES[1].cx) * SIZES[1].cy * 4;
    double bare50 = Median(startUp.bare), plain50 = Median(startUp.plain);
    double decode50 = Median(startUp.decode), picture50 = Median(startUp.picture);
    std::vector<Row> rows = {
        {"start-up, no picture (ms) vs bare", plain50, bare50, 1.15, "ms"},
        {"start-up, 6000x4000 JPEG (ms) vs bare + decode", picture50, bare50 + decode50, 1.10, "ms"},
        {"resize, 6000x4000 (ms) vs StretchBlt + BitBlt", Median(redrawBig.lunoxa), Median(redrawBig.stretch), 1.25,
         "ms"},
        {"resize, 640x480 (ms) vs StretchBlt + BitBlt", Median(redrawSmall.lunoxa), Median(redrawSmall.stretch), 1.25,
         "ms"},
        {"resize, 6000x4000 (ms) vs BitBlt alone", Median(redrawBig.lunoxa), Median(redrawBig.floor), 0, "ms"},
        {"resize, 640x480 (ms) vs BitBlt alone", Median(redrawSmall.lunoxa), Median(redrawSmall.floor), 0, "ms"},
        {"peak private (MiB) vs picture + 1 buffer", redrawBig.peakPrivate / MiB, (pictureBytes + clientBytes) / MiB,
         (pictureBytes + 2 * clientBytes + 16 * MiB) / (pictureBytes + clientBytes), "MiB"},
        {"start-up, 1.9 GB of zeros (ms) vs missing file", Median(refusal.zeros), Median(refusal.missing), 1.10,
         "ms"},
        {"start-up, 1.9 GB random start (ms) vs missing file", Median(refusal.random), Median(refusal.missing), 1.10,
         "ms"},
        {"peak working set, " + LARGE_NAME + " (MiB) vs picture + decoder copy", largePeak / MiB,
         LARGE_SIDE * LARGE_SIDE * 7.0 / MiB, 1.10, "MiB"},
        {"start-up, 22500x33300 JPEG refused, 32-bit (ms) vs missing file", Median(giant32.giant),
         Median(giant32.missing), 1.10, "ms"},
        {"start-up, 22500x33300 JPEG refused, 64-bit (ms) vs missing file", Median(giant64.giant),
         Median(giant64.missing), 1.10, "ms"},
        {"peak working set, 22500x33300 JPEG, 32-bit (MiB) vs missing file", giant32.giantPeak / MiB,
         giant32.missingPeak / MiB, 1.10, "MiB"},
        {"peak working set, 22500x33300 JPEG, 64-bit (MiB) vs missing file", giant64.giantPeak / MiB,
         giant64.missingPeak / MiB, 1.10, "MiB"},
        // Wine's decoder holds the picture at 3 bytes a pixel, and beside it, while it decodes,
        // libjpeg a progressive picture's coefficients (2 bytes each, 64 a block of each component,
        // none subsampled at this quality: 6 bytes a pixel), freed before the picture (4) is made.
        {"peak working set, 6000x4000 progressive JPEG (MiB) vs decoder copy + coefficients",
         progressivePeak / MiB, pictureBytes / 4 * (3 + 6) / MiB + 16, 1.10, "MiB"},
        {"32-bit Lunoxa.exe (KiB) vs 96 KiB + 32-bit icons", exe32.bytes / 1024.0, 96 + exe32.alphaIconBytes / 1024.0,
         1.0, "KiB"},
    };

    std::printf("\n%-48s %10s %10s %7s %7s  %s\n", "measure (medians)", "Lunoxa", "baseline", "ratio", "target",
                "");
    for (const Row& row : rows) {
        double ratio = row.baseline > 0 ? row.value / row.baseline : 0;
        if (row.target > 0)
            std::printf("%-48s %10.2f %10.2f %7.3f %7.3f  %s\n", row.name.c_str(), row.value, row.baseline, ratio,
                        row.target, ratio <= row.target ? "pass" : "miss");
        else
            std::printf("%-48s %10.2f %10.2f %7.3f %7s\n", row.name.c_str(), row.value, row.baseline, ratio, "-");
    }
    std::printf("\nalone: bare start-up %.2f ms, decode-only %.2f ms\n", bare50, decode50);
    // Wine leaves PrivateUsage 0; PeakPagefileUsage is the peak of the private bytes either way.
    char privateNow[32] = "n/a";
    if (redrawBig.privateNow > 0) std::snprintf(privateNow, sizeof privateNow, "%.2f MiB", redrawBig.privateNow / MiB);
    std::printf("memory: peak private %.2f MiB, private at the end %s, peak working set %.2f MiB; picture %.2f MiB, "
                "client buffer (%ldx%ld) %.2f MiB\n",
                redrawBig.peakPrivate / MiB, privateNow, redrawBig.peakWorkingSet / MiB, pictureBytes / MiB,
                SIZES[1].cx, SIZES[1].cy, clientBytes / MiB);
    for (const Executable* exe : {&exe32, &exe64, &bare}) {
        std::string list;
        for (const std::string& dll : exe->dlls) list += (list.empty() ? "" : " ") + dll;
        std::printf("%-22s %8lld bytes  imports: %s  (%s)\n", exe->name.c_str(), exe->bytes, list.c_str(),
                    exe->systemOnly ? "all ship with Windows" : "NOT all ship with Windows");
    }
    bool sizePass = exe32.bytes <= 96 * 1024 + exe32.alphaIconBytes && exe32.systemOnly;
    std::printf("32-bit executable within 96 KiB beside its %lld bytes of 32-bit icon images, importing only system "
                "DLLs: %s\n",
                exe32.alphaIconBytes, sizePass ? "pass" : "miss");

    std::string json = "{\n  \"repetitions\": " + std::to_string(repetitions) +
                       ",\n  \"rounds\": " + std::to_string(ROUNDS) +
                       ",\n  \"resizes\": " + std::to_string(resizes) + ",\n  \"startup_ms\": {\n" +
                       "    \"bare\": " + Samples(startUp.bare) + ",\n    \"lunoxa_no_picture\": " +
                       Samples(startUp.plain) + ",\n    \"decode_only\": " + Samples(startUp.decode) +
                       ",\n    \"lunoxa_6000x4000\": " + Samples(startUp.picture) + ",\n    \"client\": [" +
                       std::to_string(startUp.client.cx) + ", " + std::to_string(startUp.client.cy) + "]\n  },\n";
    json += "  \"no_picture_startup_ms\": {\"missing\": " + Samples(refusal.missing) + ", \"zeros_1_9GB\": " +
            Samples(refusal.zeros) + ", \"random_start_1_9GB\": " + Samples(refusal.random) + "},\n";
    json += "  \"giant_jpeg_refused\": {\"startup_ms_32\": " + Samples(giant32.giant) + ", \"missing_ms_32\": " +
            Samples(giant32.missing) + ", \"startup_ms_64\": " + Samples(giant64.giant) + ", \"missing_ms_64\": " +
            Samples(giant64.missing) + ", \"peak_working_set_32\": " + std::to_string(giant32.giantPeak) +
            ", \"peak_working_set_64\": " + std::to_string(giant64.giantPeak) + "},\n";
    json += "  \"progressive_6000x4000\": {\"peak_working_set\": " + std::to_string(progressivePeak) + "},\n";
    json += "  \"large_picture\": {\"side\": " + std::to_string(static_cast<long long>(LARGE_SIDE)) +
            ", \"startup_ms\": " + Number(largeMs) + ", \"peak_working_set\": " + std::to_string(largePeak) + "},\n";
    json += "  \"resize_ms\": {\n";
    const Redraw* redraws[2] = {&redrawBig, &redrawSmall};
    const char* names[2] = {"6000x4000", "640x480"};
    for (int i = 0; i < 2; ++i)
        json += std::string("    \"") + names[i] + "\": {\"lunoxa\": " + Samples(redraws[i]->lunoxa) +
                ", \"bare_stretchblt_bitblt\": " + Samples(redraws[i]->stretch) +
                ", \"bare_bitblt\": " + Samples(redraws[i]->floor) + "}" + (i == 0 ? ",\n" : "\n");
    json += "  },\n";
    json += "  \"memory_bytes\": {\"peak_private\": " + std::to_string(redrawBig.peakPrivate) +
            ", \"private\": " + std::to_string(redrawBig.privateNow) +
            ", \"peak_working_set\": " + std::to_string(redrawBig.peakWorkingSet) +
            ", \"picture\": " + std::to_string(static_cast<long long>(pictureBytes)) +
            ", \"client_buffer\": " + std::to_string(static_cast<long long>(clientBytes)) + "},\n";
    json += "  \"executables\": [\n";
    const Executable* exes[3] = {&exe32, &exe64, &bare};
    for (int i = 0; i < 3; ++i)
        json += "    {\"name\": \"" + exes[i]->name + "\", \"bytes\": " + std::to_string(exes[i]->bytes) +
                ", \"alpha_icon_bytes\": " + std::to_string(exes[i]->alphaIconBytes) +
                ", \"imports\": " + DllList(exes[i]->dlls) +
                ", \"system_only\": " + (exes[i]->systemOnly ? "true" : "false") + "}" + (i < 2 ? ",\n" : "\n");
    json += "  ],\n  \"results\": [\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        double ratio = rows[i].baseline > 0 ? rows[i].value / rows[i].baseline : 0;
        bool targeted = rows[i].target > 0;
        json += "    {\"measure\": \"" + rows[i].name + "\", \"median\": " + Number(rows[i].value) +
                ", \"baseline\": " + Number(rows[i].baseline) + ", \"ratio\": " + Number(ratio) +
                ", \"target\": " + (targeted ? Number(rows[i].target) : "null") +
                ", \"pass\": " + (targeted ? (ratio <= rows[i].target ? "true" : "false") : "null") + "},\n";
    }
    json += std::string("    {\"measure\": \"32-bit executable size and imports\", \"pass\": ") +
            (sizePass ? "true" : "false") + "}\n  ]\n}\n";
    if (!WriteBytes(paths.json, json)) {
        std::fprintf(stderr, "bench: cannot write %s\n", Utf8(paths.json).c_str());
        return 1;
    }
    DeleteObject(big.bitmap);
    DeleteObject(small.bitmap);
    CoUninitialize();
    return 0;
}
