// The settings file in the forms a user's file takes, made real on Wine's Unix side: a symbolic
// link, a file with two names, a FIFO (also as the picture), a device, one at the size limit; a
// picture with a long name; and closes killed at random moments, after which the file is the old
// one or one of the close's steps, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/profile_portable.h"

using namespace e2e;

namespace {

const char* const kKeys[] = {"Top", "Left", "Width", "Height", "Half", "Front"};

std::string Geometry() {
    return "[Window]\r\nTop=" + Twips(60) + "\r\nLeft=" + Twips(50) + "\r\nWidth=" + Twips(300) +
           "\r\nHeight=" + Twips(200) + "\r\n";
}

// A Unix command's effect, waited for: Wine does not wait for the command itself.
bool RunUnixUntil(const wchar_t* program, const std::wstring& commandLine, const std::function<bool()>& done) {
    RunUnix(program, commandLine);
    return WaitUntil(done);
}

std::string ValueOf(const std::string& key, const std::wstring& file) {
    char value[256];
    const unsigned long count =
        profile::GetString("Window", key.c_str(), "\x01", value, sizeof value, Utf8(file).c_str());
    return std::string(value, count);
}

void ExpectSixKeys(const std::wstring& file) {
    for (const char* key : kKeys) EXPECT_NE(ValueOf(key, file), "\x01") << key << "\n" << ReadBytes(file);
}

void CloseAndWait(App& app) {
    PostMessageW(app.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Exited(app, std::chrono::seconds(10)));
    Finish(app);
}

// The names in a folder, sorted.
std::set<std::string> Names(const std::wstring& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = Utf8(found.cFileName);
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// The file's size and time of its last write, read from its folder without opening it: an open
// for reading would hold the program's rename off.
std::string Stamp(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::string();
    FindClose(search);
    return std::to_string(found.nFileSizeLow) + " " + std::to_string(found.ftLastWriteTime.dwLowDateTime) + " " +
           std::to_string(found.ftLastWriteTime.dwHighDateTime);
}

// A name in a folder, whatever it names (Wine gives a FIFO no attributes).
bool Exists(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return Names(path.substr(0, slash)).count(Utf8(path.substr(slash + 1))) == 1;
}

// A settings file of 1 GB (sparse, made by truncate on the Unix side) is far beyond the limit:
// the window appears at once with the defaults, and the file is never rewritten.
TEST(UserFiles, AHugeFileIsLeftAlone) {
    const std::wstring folder = PrepareFolder(Geometry());
    const std::wstring ini = folder + L"\\Lunoxa.ini";
    auto size = [&] {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExW(ini.c_str(), GetFileExInfoStandard, &data);
        return static_cast<unsigned long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    };
    ASSERT_TRUE(RunUnixUntil(L"Z:\\usr\\bin\\truncate", L"/usr/bin/truncate -s 1G \"" + UnixPath(ini) + L"\"",
                             [&] { return size() == 1ULL << 30; }));
    const std::string stamp = Stamp(ini);
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    const RECT frame = FrameOf(app.window);
    EXPECT_FALSE(frame.left == 50 && frame.top == 60) << "the huge file was read";
    CloseAndWait(app);
    EXPECT_EQ(Stamp(ini), stamp) << "the huge file was rewritten";
    EXPECT_EQ(Names(folder), (std::set<std::string>{"Lunoxa.exe", "Lunoxa.ini"}));
    DeleteFileW(ini.c_str());
}

// A settings file of exactly the size limit, holding the frame: the close stores what fits
// without growing it, and the next start still reads the frame.
TEST(UserFiles, AFileAtTheSizeLimitStaysReadable) {
    const size_t limit = 16 * 1024 * 1024;
    std::string text = Geometry() + ";";
    text += std::string(limit - text.size() - 2, 'x') + "\r\n";
    ASSERT_EQ(text.size(), limit);
    const std::wstring folder = PrepareFolder(text);
    const std::wstring ini = folder + L"\\Lunoxa.ini";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        App app = Start(folder);
        ASSERT_TRUE(app.window);
        const RECT frame = FrameOf(app.window);
        EXPECT_TRUE(frame.left == 50 && frame.top == 60)
            << "the frame stored was not read: " << frame.left << ", " << frame.top;
        CloseAndWait(app);
        EXPECT_LE(ReadBytes(ini).size(), limit);
        EXPECT_EQ(ValueOf("Left", ini), Twips(50));
    }
}

// A picture whose full path is longer than 255 bytes, beside a picture named by its first 255
// bytes: the long name shows its own picture, never the other. The path is shorter than the
// 260 characters that Windows takes without a long-path prefix.
TEST(UserFiles, ALongPictureNameShowsItsOwnFile) {
    const std::wstring folder = PrepareFolder();
    std::wstring full = folder + L"\\";
    while (full.size() < 255) full += L'p';
    const std::wstring cut = full;
    full += L"red";
    ASSERT_EQ(full.size(), 258u);
    std::string green = RedBitmap();
    for (size_t at = green.size() - 48; at < green.size(); at += 3) green.replace(at, 3, "\x00\xFF\x00", 3);
    ASSERT_TRUE(WriteBytes(full, RedBitmap()));
    ASSERT_TRUE(WriteBytes(cut, green));
    const std::string ini = std::string(OPAQUE_INI) + "[Picture]\r\nFileName=" + Utf8(full) + "\r\n";
    ASSERT_TRUE(WriteBytes(folder + L"\\Lunoxa.ini", ini));
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    unsigned shown = 0;
    EXPECT_TRUE(WaitUntil([&] {
        const POINT centre = ClientCentre(app.window);
        shown = CaptureScreen({centre.x, centre.y, centre.x + 1, centre.y + 1}).At(0, 0);
        return shown == 0xFF0000;
    })) << std::hex << "shows " << shown << ", not the long name's red";
    CloseAndWait(app);
}

// A hidden, system file stays one after a close replaced it.
TEST(UserFiles, AttributesAreKept) {
    const std::wstring folder = PrepareFolder(Geometry());
    const std::wstring ini = folder + L"\\Lunoxa.ini";
    ASSERT_TRUE(SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    CloseAndWait(app);
    const DWORD attributes = GetFileAttributesW(ini.c_str());
    SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
    const DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    EXPECT_EQ(attributes & hiddenSystem, hiddenSystem);
    ExpectSixKeys(ini);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"Lunoxa.exe", "Lunoxa.ini"}));
}

// Two programs in one folder share its settings file: closed at once, neither loses a key.
TEST(UserFiles, TwoCopiesInOneFolderLoseNoKey) {
    std::string start = "[Window]\r\n";
    while (start.size() < (1 << 20)) start += "; the user's own notes, kept whole across every write\r\n";
    const std::wstring folder = PrepareFolder();
    const std::wstring ini = folder + L"\\Lunoxa.ini";
    ASSERT_TRUE(CopyFileW(ExePath().c_str(), (folder + L"\\Copy.exe").c_str(), FALSE));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(WriteBytes(ini, start));
        App first = Launch(folder), second = Launch(folder, L"Copy.exe");
        ASSERT_TRUE(WaitForWindow(first));
        ASSERT_TRUE(WaitForWindow(second));
        PostMessageW(first.window, WM_CLOSE, 0, 0);
        PostMessageW(second.window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Exited(first));
        EXPECT_TRUE(Exited(second));
        Finish(first);
        Finish(second);
        ExpectSixKeys(ini);
        EXPECT_EQ(ReadBytes(ini).compare(0, start.size(), start), 0) << "the user's lines were not kept";
    }
}

// A full file system (a small tmpfs, mounted from the Unix side as root): with no inode left the
// state is stored in place, whole; with no space left either the file stays exactly as it was,
// never cut.
TEST(UserFiles, AFullFileSystemNeverCutsTheFile) {
    const std::wstring folder = PrepareFolder() + L"\\small";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    RunUnix(L"Z:\\bin\\mount", L"/bin/mount -t tmpfs -o size=256k,nr_inodes=5 tmpfs \"" + UnixPath(folder) + L"\"");
    const std::wstring probe = folder + L"\\probe";
    const bool mounted = WaitUntil(
        [&] {
            // A fresh tmpfs holds nothing, and its root is the mount's.
            return WriteBytes(probe, "p") && DeleteFileW(probe.c_str()) && Names(folder).empty();
        },
        std::chrono::seconds(3));
    // The mount's effect shows in a failed write of a large file.
    std::string big(300 * 1024, 'b');
    const bool limited = mounted && !WriteBytes(folder + L"\\big", big);
    DeleteFileW((folder + L"\\big").c_str());
    if (!limited) GTEST_SKIP() << "needs root to mount a small tmpfs";
    struct Unmount {
        std::wstring folder;
        ~Unmount() { RunUnix(L"Z:\\bin\\umount", L"/bin/umount -l \"" + UnixPath(folder) + L"\""); }
    } unmount = {folder};

    const std::wstring ini = folder + L"\\Lunoxa.ini";
    const std::string old = "[Window]\r\n;" + std::string(4090 - 13, 'x') + "\r\n";
    ASSERT_EQ(old.size(), 4090u);
    ASSERT_TRUE(CopyFileW(ExePath().c_str(), (folder + L"\\Lunoxa.exe").c_str(), FALSE));
    ASSERT_TRUE(WriteBytes(ini, old));
    ASSERT_TRUE(WriteBytes(folder + L"\\filler", ""));
    for (int i = 0; WriteBytes(folder + L"\\f" + std::to_wstring(i), ""); ++i) {
    }
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    CloseAndWait(app);
    const std::string stored = ReadBytes(ini);
    EXPECT_EQ(stored.compare(0, old.size(), old), 0);
    ExpectSixKeys(ini);

    // Now no space either: the file takes more keys' worth of text only if there is room for it.
    ASSERT_TRUE(WriteBytes(ini, old));
    std::string filler;
    while (WriteBytes(folder + L"\\filler", filler + std::string(1024, 'z'))) filler += std::string(1024, 'z');
    while (WriteBytes(folder + L"\\filler", filler + "z")) filler += "z";
    App full = Start(folder);
    ASSERT_TRUE(full.window);
    CloseAndWait(full);
    EXPECT_EQ(ReadBytes(ini), old) << "the file was cut or changed without room for its new text";
}

// The link stays a link (a write to its target shows through it), and the target gets the state.
TEST(UserFiles, ALinkedFileWritesItsTarget) {
    const std::wstring folder = PrepareFolder();
    CreateDirectoryW((folder + L"\\dotfiles").c_str(), nullptr);
    const std::wstring target = folder + L"\\dotfiles\\L.ini";
    const std::wstring ini = folder + L"\\Lunoxa.ini";
    ASSERT_TRUE(WriteBytes(target, Geometry() + "; mine\r\n"));
    ASSERT_TRUE(RunUnixUntil(L"Z:\\bin\\ln", L"/bin/ln -s dotfiles/L.ini \"" + UnixPath(ini) + L"\"",
                             [&] { return Exists(ini); }));
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    CloseAndWait(app);
    ASSERT_TRUE(Exists(target)) << "the link's target was deleted";
    ExpectSixKeys(target);
    EXPECT_NE(ReadBytes(target).find("; mine\r\n"), std::string::npos);
    ASSERT_TRUE(WriteBytes(target, "[Window]\r\nRate=7\r\n"));
    EXPECT_EQ(ReadBytes(ini), "[Window]\r\nRate=7\r\n") << "the link has become a file of its own";
    EXPECT_EQ(Names(folder + L"\\dotfiles"), std::set<std::string>{"L.ini"});
}

TEST(UserFiles, AFileWithTwoNamesChangesUnderBoth) {
    const std::wstring folder = PrepareFolder(Geometry());
    const std::wstring ini = folder + L"\\Lunoxa.ini";
    const std::wstring other = folder + L"\\other.ini";
    ASSERT_TRUE(RunUnixUntil(L"Z:\\bin\\ln", L"/bin/ln \"" + UnixPath(ini) + L"\" \"" + UnixPath(other) + L"\"",
                             [&] { return Exists(other); }));
    App app = Start(folder);
    ASSERT_TRUE(app.window);
    CloseAndWait(app);
    ExpectSixKeys(other);
    EXPECT_EQ(ReadBytes(other), ReadBytes(ini));
}

// A FIFO or a device in the settings file's place, or a FIFO as the picture: the window appears
// and closes, and what is no file is never written.
TEST(UserFiles, AFifoOrADeviceIsNoFile) {
    const std::wstring root = PrepareFolder();
    for (const std::wstring kind : {L"fifo", L"/dev/zero", L"picture"}) {
        SCOPED_TRACE(Utf8(kind));
        // A folder of its own for each, made anew: Wine cannot delete a FIFO an earlier run left.
        const std::wstring folder = root + L"\\" + (kind == L"/dev/zero" ? L"device" : kind);
        ASSERT_TRUE(RunUnixUntil(L"Z:\\bin\\rm", L"/bin/rm -rf \"" + UnixPath(folder) + L"\"",
                                 [&] { return !Exists(folder); }));
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(ExePath().c_str(), (folder + L"\\Lunoxa.exe").c_str(), FALSE));
        const std::wstring ini = folder + L"\\Lunoxa.ini";
        const std::wstring fifo = kind == L"picture" ? folder + L"\\picture.bmp" : ini;
        if (kind == L"/dev/zero") {
            ASSERT_TRUE(RunUnixUntil(L"Z:\\bin\\ln", L"/bin/ln -s /dev/zero \"" + UnixPath(ini) + L"\"",
                                     [&] { return Exists(ini); }));
        } else {
            ASSERT_TRUE(RunUnixUntil(L"Z:\\usr\\bin\\mkfifo", L"/usr/bin/mkfifo \"" + UnixPath(fifo) + L"\"",
                                     [&] { return Exists(fifo); }));
        }
        if (kind == L"picture") {
            ASSERT_TRUE(WriteBytes(ini, Geometry() + "[Picture]\r\nFileName=" + Utf8(fifo) + "\r\n"));
        }
        App app = Start(folder);
        ASSERT_TRUE(app.window);
        CloseAndWait(app);
        if (kind == L"picture") {
            ExpectSixKeys(ini);
        }
        EXPECT_EQ(Names(folder).size(), kind == L"picture" ? 3u : 2u);
    }
}

// The states a close passes through: the old file, then each of its six writes in turn.
std::vector<std::string> StatesOfAClose(const std::wstring& scratch, const std::string& old, const std::wstring& last) {
    std::vector<std::string> states = {old};
    WriteBytes(scratch, old);
    for (const char* key : kKeys) {
        profile::WriteString("Window", key, ValueOf(key, last).c_str(), Utf8(scratch).c_str());
        states.push_back(ReadBytes(scratch));
    }
    DeleteFileW(scratch.c_str());
    return states;
}

// Closes ended at random moments of their writes: the file is never missing, never cut, never a
// mixture, and no temporary file but the one reused name is ever beside it.
TEST(KilledCloses, LeaveAWholeFile) {
    std::string old = "[Window]\r\nLeft= " + Twips(50) + "\r\nTop= " + Twips(60) + "\r\nWidth= " + Twips(300) +
                      "\r\nHeight= " + Twips(200) + "\r\nHalf=yes\r\n";
    for (int line = 0; old.size() < 4000; ++line) old += "; the user's own line " + std::to_string(line) + "\r\n";
    const std::wstring folder = PrepareFolder(old);
    const std::wstring ini = folder + L"\\Lunoxa.ini";
    auto start = [&] {
        WriteBytes(ini, old);
        App app = Start(folder);
        return app;
    };

    // One close watched: the moments the file changes after the request, its writes' window.
    App watched = start();
    ASSERT_TRUE(watched.window);
    const DWORD begin = GetTickCount();
    PostMessageW(watched.window, WM_CLOSE, 0, 0);
    std::vector<DWORD> changes;
    std::string seen = Stamp(ini);
    while (!Exited(watched, waits::Ms(0)) && changes.size() < 6) {
        const std::string now = Stamp(ini);
        if (now != seen && !now.empty()) {
            seen = now;
            changes.push_back(GetTickCount() - begin);
        }
    }
    ASSERT_TRUE(Exited(watched));
    Finish(watched);
    const std::vector<std::string> states = StatesOfAClose(folder + L"\\scratch.ini", old, ini);
    ASSERT_EQ(ReadBytes(ini), states.back());
    ASSERT_FALSE(changes.empty());

    std::mt19937 random(19);
    const DWORD first = changes.front() > 5 ? changes.front() - 5 : 0;
    std::uniform_int_distribution<DWORD> delay(first, changes.back() + 5);
    const std::set<std::string> allowed = {"Lunoxa.exe", "Lunoxa.ini", "Lunoxa.ini.1.tmp"};
    int midway = 0;
    const int rounds = 75;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        App app = start();
        ASSERT_TRUE(app.window);
        PostMessageW(app.window, WM_CLOSE, 0, 0);
        Sleep(delay(random));
        TerminateProcess(app.process.hProcess, 1);
        ASSERT_TRUE(Exited(app));
        Finish(app);
        ASSERT_TRUE(Exists(ini)) << "no settings file at all";
        const std::string now = ReadBytes(ini);
        const auto step = std::find(states.begin(), states.end(), now);
        ASSERT_NE(step, states.end()) << "a file that is neither the old one nor a step of the close:\n" << now;
        if (step != states.begin() && step + 1 != states.end()) ++midway;
        for (const std::string& name : Names(folder)) EXPECT_TRUE(allowed.count(name)) << name;
    }
    std::printf("%d kills, %d of them midway through the close (its writes %lu to %lu ms after the request)\n", rounds,
                midway, changes.front(), changes.back());
}

}  // namespace
