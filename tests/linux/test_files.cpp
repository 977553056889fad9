// The program with the user's files in every form: a settings file that is a link, one with two
// names, a FIFO, a device or a terminal, one at the size limit; a picture that is a FIFO, a
// terminal, or has a long name; another user's lock and link; two copies writing one file at
// once; the XDG folders when they are invalid; and closes killed at random moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/file_events.h"
#include "../common/other_user.h"
#include "harness.h"
#include "platform/profile_portable.h"

using namespace lx;
namespace fs = std::filesystem;

namespace {

constexpr char kGeometry[] = "[Window]\nLeft=1500\nTop=1650\nWidth=3000\nHeight=2400\n";
constexpr const char* kKeys[] = {"Top", "Left", "Width", "Height", "Half", "Front"};

// The six keys, each exactly once.
void ExpectSixKeys(const std::string& text) {
    for (const char* key : kKeys) EXPECT_EQ(KeyCount(text, key), 1) << key << "\n" << text;
}

// Starts the program, ends it by SIGTERM, and checks it ended well within a few seconds.
void RunAndClose(App& app, const std::map<std::string, std::string>& env = {}) {
    ASSERT_TRUE(Start(app, env));
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(Exited(app, std::chrono::seconds(10)));
    EXPECT_EQ(app.status, 0);
}

TEST(Files, LinkedSettingsFileWritesItsTarget) {
    App app;
    Prepare(app, "");
    fs::create_directories(app.folder / "dotfiles");
    WriteFile(app.folder / "dotfiles" / "Lunoxa.ini", kGeometry);
    fs::create_symlink("dotfiles/Lunoxa.ini", app.Ini());
    RunAndClose(app);
    EXPECT_TRUE(fs::is_symlink(app.Ini()));
    const std::string text = ReadFile(app.folder / "dotfiles" / "Lunoxa.ini");
    ExpectSixKeys(text);
    EXPECT_EQ(IniValue(text, "Window", "Left"), "1500");
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(app.folder / "dotfiles"), {}).size(), 1u);
}

TEST(Files, SettingsFileWithTwoNamesChangesUnderBoth) {
    App app;
    Prepare(app, kGeometry);
    fs::create_hard_link(app.Ini(), app.folder / "other.ini");
    RunAndClose(app);
    EXPECT_EQ(fs::hard_link_count(app.Ini()), 2u);
    ExpectSixKeys(ReadFile(app.folder / "other.ini"));
    EXPECT_EQ(ReadFile(app.folder / "other.ini"), ReadFile(app.Ini()));
}

// A settings file that is a FIFO or a device counts as one that cannot be read: the window
// appears, a signal closes it, nothing is written, and the next start is not refused.
TEST(Files, FifoOrDeviceAsSettingsFile) {
    for (const char* kind : {"fifo", "/dev/zero"}) {
        SCOPED_TRACE(kind);
        App app;
        Prepare(app, "");
        if (std::string(kind) == "fifo") {
            ASSERT_EQ(mkfifo(app.Ini().c_str(), 0600), 0);
        } else {
            fs::create_symlink(kind, app.Ini());
        }
        RunAndClose(app);
        App again;
        again.folder = app.folder;
        RunAndClose(again);
        EXPECT_EQ(fs::status(app.Ini()).type(), kind[0] == '/' ? fs::file_type::character : fs::file_type::fifo);
        EXPECT_FALSE(fs::exists(app.folder / "home" / "config" / "lunoxa"));
    }
}

// A picture that is a FIFO is refused at once: the window appears without it and closes.
TEST(Files, FifoAsPicture) {
    App app;
    Prepare(app, "");
    const fs::path fifo = app.folder / "picture.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteFile(app.Ini(), std::string(kGeometry) + "[Picture]\nFileName=" + fifo.string() + "\n");
    RunAndClose(app);
    ExpectSixKeys(ReadFile(app.Ini()));
}

// Two copies of the program (the package's and a portable one without a settings file of its own)
// on one file in the configuration folder, closed at the same moment: no key is lost.
TEST(Files, TwoCopiesClosingAtOnceLoseNoKey) {
    App first, second;
    Prepare(first, "");
    Prepare(second, "");
    const std::string config = (first.folder / "home" / "config").string();
    const fs::path ini = fs::path(config) / "lunoxa" / "Lunoxa.ini";
    // A long file makes each write's read-modify-replace take long enough for the other's to meet it.
    std::string start = "[Window]\n";
    while (start.size() < (1 << 20)) start += "; the user's own notes, kept whole across every write\n";
    fs::create_directories(ini.parent_path());
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteFile(ini, start);
        first.status = second.status = -1;
        ASSERT_TRUE(Start(first, {{"XDG_CONFIG_HOME", config}}));
        ASSERT_TRUE(Start(second, {{"XDG_CONFIG_HOME", config}}));
        kill(first.pid, SIGTERM);
        kill(second.pid, SIGTERM);
        ASSERT_TRUE(Exited(first, std::chrono::seconds(10)));
        ASSERT_TRUE(Exited(second, std::chrono::seconds(10)));
        const std::string text = ReadFile(ini);
        for (const char* key : kKeys) EXPECT_EQ(KeyCount(text, key), 1) << key;
        EXPECT_EQ(text.compare(0, start.size(), start), 0) << "the user's lines were not kept";
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(ini.parent_path()), {}).size(), 1u);
    }
}

// A relative XDG_CONFIG_HOME is invalid and one naming a plain file cannot hold the folder: the
// settings go to ~/.config, never into the folder the program started from.
TEST(Files, InvalidConfigHomeGivesTheDefault) {
    for (const char* value : {"relcfg", "plain"}) {
        SCOPED_TRACE(value);
        App app;
        Prepare(app, "");
        const fs::path plain = app.folder / "plain";
        WriteFile(plain, "mine");
        RunAndClose(app, {{"XDG_CONFIG_HOME", value[0] == 'p' ? plain.string() : value}});
        EXPECT_FALSE(fs::exists(app.folder / "relcfg"));
        EXPECT_FALSE(fs::exists(fs::current_path() / "relcfg"));
        EXPECT_EQ(ReadFile(plain), "mine");
        ExpectSixKeys(ReadFile(app.folder / "home" / ".config" / "lunoxa" / "Lunoxa.ini"));
    }
}

// Starts the program in first's folder, then a second copy there: the second shows the refusal, and
// both end.
void ExpectTheSecondCopyRefused(App& first, const std::map<std::string, std::string>& env) {
    ASSERT_TRUE(Start(first, env));
    App second;
    second.folder = first.folder;
    ASSERT_TRUE(Start(second, env, false));
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<Window> clients = ClientsOf(second.pid);
        return !clients.empty() && Property(clients[0], "_NET_WM_NAME") == "複数起動不可";
    })) << "the second copy was not refused";
    Key("Return");
    EXPECT_TRUE(Exited(second));
    kill(first.pid, SIGTERM);
    EXPECT_TRUE(Exited(first));
}

// Without a usable runtime folder the one-copy guard still holds, in a private folder of the user's.
TEST(Files, NoRuntimeFolderKeepsTheGuard) {
    for (bool unset : {false, true}) {
        SCOPED_TRACE(unset ? "unset, no HOME" : "a missing folder");
        App first;
        Prepare(first, kGeometry);
        std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", (first.folder / "missing").string()}};
        if (unset) env = {{"XDG_RUNTIME_DIR", UNSET}, {"HOME", UNSET}};
        ExpectTheSecondCopyRefused(first, env);
        struct stat info;
        const std::string own = "/tmp/lunoxa-" + std::to_string(getuid());
        if (unset) {
            ASSERT_EQ(stat(own.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
}

// Another user who may read the portable folder holds a lock on it for as long as the test runs:
// the close is not held up, and every key is stored.
TEST(Files, AnotherUsersLockHoldsNoCloseUp) {
    uid_t uid;
    gid_t gid;
    if (!OtherUser(uid, gid)) GTEST_SKIP() << "needs root and a user nobody, to act as a second user";
    App app;
    Prepare(app, kGeometry);
    fs::permissions(app.folder, fs::perms::others_read | fs::perms::others_exec, std::filesystem::perm_options::add);
    const std::string folder = app.folder.string();
    AsOtherUser other(uid, gid, [&] {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 && flock(fd, LOCK_EX) == 0;
    });
    ASSERT_TRUE(other.done) << "the other user could not lock the folder";
    ASSERT_TRUE(Start(app));
    const auto before = std::chrono::steady_clock::now();
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(Exited(app, std::chrono::seconds(10)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(seconds, 1.5) << "the close waited for the other user's lock";
    ExpectSixKeys(ReadFile(app.Ini()));
}

// In a group-writable portable folder, another user replaces the settings file by a link to a file
// of this user's: the close writes nothing through it, and the link stays.
TEST(Files, ALinkAnotherUserPlantedSteersNoWrite) {
    uid_t uid;
    gid_t gid;
    if (!OtherUser(uid, gid)) GTEST_SKIP() << "needs root and a user nobody, to act as a second user";
    App app;
    Prepare(app, kGeometry);
    const fs::path mine = app.folder / "home" / ".profile";
    WriteFile(mine, "export PATH\n");
    ASSERT_EQ(chown(app.folder.c_str(), geteuid(), gid), 0);
    fs::permissions(app.folder, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_exec);
    const std::string ini = app.Ini().string(), target = mine.string();
    AsOtherUser other(uid, gid, [&] { return unlink(ini.c_str()) == 0 && symlink(target.c_str(), ini.c_str()) == 0; });
    ASSERT_TRUE(other.done) << "the other user could not plant the link";
    RunAndClose(app);
    EXPECT_EQ(ReadFile(mine), "export PATH\n") << "the close wrote through the planted link";
    EXPECT_TRUE(fs::is_symlink(app.Ini()));
}

// A settings file of exactly the size limit, holding the frame: the close stores what fits
// without growing it, and the next start still reads the frame.
TEST(Files, AFileAtTheSizeLimitStaysReadable) {
    constexpr std::size_t kLimit = 16 * 1024 * 1024;
    std::string text = std::string(kGeometry) + ";";
    text += std::string(kLimit - text.size() - 1, 'x') + "\n";
    ASSERT_EQ(text.size(), kLimit);
    App app;
    Prepare(app, text);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        app.status = -1;
        ASSERT_TRUE(Start(app));
        EXPECT_TRUE(WaitUntil([&] { return Frame(app.client).x == 100 && Frame(app.client).y == 110; }))
            << "the frame stored was not read: " << Frame(app.client).x << ", " << Frame(app.client).y;
        kill(app.pid, SIGTERM);
        ASSERT_TRUE(Exited(app, std::chrono::seconds(20)));
        EXPECT_LE(fs::file_size(app.Ini()), kLimit);
        EXPECT_EQ(IniValue(ReadFile(app.Ini()), "Window", "Left"), "1500");
    }
}

// The process's controlling terminal (tty_nr of /proc/PID/stat), 0 for none.
long ControllingTerminal(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string state;
    long parent = 0, group = 0, session = 0, terminal = -1;
    fields >> state >> parent >> group >> session >> terminal;
    return terminal;
}

// A real pseudo-terminal named as the picture or standing as the settings file, with the program
// leading a session of its own, where any open without O_NOCTTY would make it its terminal: the
// terminal is never opened, and the program has no terminal and closes as usual.
TEST(Files, ATerminalIsNeverOpened) {
    for (bool asPicture : {true, false}) {
        SCOPED_TRACE(asPicture ? "the picture" : "the settings file");
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string terminal = ptsname(master);
        App app;
        Prepare(app, asPicture ? std::string(kGeometry) + "[Picture]\nFileName=" + terminal + "\n" : "");
        if (!asPicture) fs::create_symlink(terminal, app.Ini());
        fs::rename(app.folder / "lunoxa", app.folder / "lunoxa-session");
        WriteFile(app.folder / "lunoxa", "#!/bin/sh\nexec setsid \"$0-session\"\n");
        fs::permissions(app.folder / "lunoxa", fs::perms::owner_all);
        FileEvents watch(terminal, IN_OPEN);
        ASSERT_GE(watch.fd, 0);
        ASSERT_TRUE(Start(app));
        EXPECT_EQ(ControllingTerminal(app.pid), 0) << "the terminal became the program's";
        kill(app.pid, SIGTERM);
        EXPECT_TRUE(Exited(app, std::chrono::seconds(10)));
        EXPECT_EQ(app.status, 0);
        EXPECT_EQ(watch.Count(), 0) << "the terminal was opened";
        close(master);
        if (asPicture) ExpectSixKeys(ReadFile(app.Ini()));
    }
}

// The colour at the centre of the program's client area.
unsigned long CentrePixel(const App& app) {
    const Rect client = ClientRect(app.client);
    return PixelAt(client.x + client.width / 2, client.y + client.height / 2);
}

// Picture names the settings file holds as bytes: a full path longer than 255 bytes beside a
// picture named by its first 255 bytes, and a name with a byte that is no UTF-8 (Latin-1 "é"). Each
// reaches the system whole, as stored, and shows its own red picture, never the green one.
TEST(Files, APictureNameOpensTheFileItNames) {
    for (bool longName : {true, false}) {
        SCOPED_TRACE(longName ? "longer than 255 bytes" : "Latin-1");
        App app;
        Prepare(app, "");
        const std::string name = longName ? (app.folder / (std::string(240, 'p') + ".ppm")).string()
                                          : (app.folder / "caf\xE9.ppm").string();
        ASSERT_GT(name.size(), longName ? 300u : 0u);
        WritePpm(name, 8, 8, [](int, int) { return 0xFF0000ul; });
        if (longName) WritePpm(name.substr(0, 255), 8, 8, [](int, int) { return 0x00FF00ul; });
        WriteFile(app.Ini(), std::string(kGeometry) + "[Picture]\nFileName=" + name + "\n");
        ASSERT_TRUE(Start(app));
        EXPECT_TRUE(WaitUntil([&] { return CentrePixel(app) == 0xFF0000; }, std::chrono::seconds(10)))
            << std::hex << "shows " << CentrePixel(app) << ", not the picture's red";
        kill(app.pid, SIGTERM);
        EXPECT_TRUE(Exited(app, std::chrono::seconds(10)));
    }
}

// An X server of its own, with no window manager, started on a free display: its end is the test's
// to choose. Ended by its process id.
struct OwnServer {
    pid_t pid = 0;
    std::string name;
    explicit OwnServer(const fs::path& log) { pid = StartXvfb(log, name); }
    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
    ~OwnServer() { Kill(); }
};

// The X server killed at moments spread over the program's start (its window built, the settings
// read, a large picture decoded, the modes applied, the window shown): the file is then the old
// one, or holds the stored frame and modes as they were read, never a state the window never had.
TEST(Files, TheServersEndDuringAStartStoresNoOtherState) {
    const std::string stored = "[Window]\nLeft=1500\nTop=1650\nWidth=3000\nHeight=2400\nHalf=True\nFront=True\n";
    App app;
    Prepare(app, "");
    const fs::path picture = app.folder / "large.ppm";
    WritePpm(picture, 3000, 3000, [](int x, int y) { return (x / 100 + y / 100) % 2 ? 0xFF0000ul : 0x0000FFul; });
    const std::string old = stored + "[Picture]\nFileName=" + picture.string() + "\n";
    int garbage = 0, storedAsRead = 0;
    const int moments = 40;
    for (int moment = 0; moment < moments; ++moment) {
        const int delay = moment * 10;
        SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the start");
        WriteFile(app.Ini(), old);
        OwnServer server(app.folder / "xvfb.log");
        ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
        app.status = -1;
        ASSERT_TRUE(Start(app, {{"DISPLAY", server.name}}, false));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        server.Kill();
        ASSERT_TRUE(Exited(app, std::chrono::seconds(20)));
        const std::string text = ReadFile(app.Ini());
        if (text == old) continue;
        bool asRead = true;
        for (const char* key : kKeys) {
            asRead = asRead && IniValue(text, "Window", key) == IniValue(stored, "Window", key);
        }
        if (asRead) {
            ++storedAsRead;
        } else {
            ++garbage;
            ADD_FAILURE() << "a state the window never had was stored:\n" << text;
        }
    }
    std::printf("%d moments: %d left the file as it was, %d stored the state as read, %d another\n", moments,
                moments - storedAsRead - garbage, storedAsRead, garbage);
}

// Another user's folder, link or file in the place of the private folder in the temporary folder,
// and no cache folder yet: the guard takes a private folder made with its parents, 0700; with no
// private folder to be had at all, a name only this user's copies answer to. Either way a second
// copy is refused.
TEST(Files, APlantedTemporaryFolderKeepsTheGuard) {
    uid_t uid;
    gid_t gid;
    if (!OtherUser(uid, gid)) GTEST_SKIP() << "needs root and a user nobody, to act as a second user";
    for (const std::string planted : {"folder", "link", "file", "no private folder at all"}) {
        SCOPED_TRACE(planted);
        App first;
        Prepare(first, kGeometry);
        const fs::path temporary = first.folder / "tmp";
        fs::create_directories(temporary);
        fs::permissions(temporary, fs::perms::all | fs::perms::sticky_bit);
        const std::string place = (temporary / ("lunoxa-" + std::to_string(getuid()))).string();
        AsOtherUser other(uid, gid, [&] {
            if (planted == "link") return symlink(temporary.c_str(), place.c_str()) == 0;
            if (planted == "file") return close(open(place.c_str(), O_WRONLY | O_CREAT, 0666)) == 0;
            return mkdir(place.c_str(), 0777) == 0 && chmod(place.c_str(), 0777) == 0;
        });
        ASSERT_TRUE(other.done) << "the other user could not plant the " << planted;
        std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", UNSET}, {"TMPDIR", temporary.string()}};
        const bool none = planted == "no private folder at all";
        if (none) env["XDG_CACHE_HOME"] = "/proc/lunoxa-no-such-folder";
        ExpectTheSecondCopyRefused(first, env);
        const fs::path cache = first.folder / "home" / ".cache" / "lunoxa";
        if (!none) {
            struct stat info = {};
            ASSERT_EQ(lstat(cache.c_str(), &info), 0) << "no private folder in the cache folder";
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
}

// At a window scale of 2 a frame may lie on an odd device pixel, which GDK's logical pixels cannot
// say: the server's end while the window is shown stores the place a close stores, not one a device
// pixel off.
TEST(Files, TheServersEndAtScaleTwoStoresWhatACloseStores) {
    const std::string stored = "[Window]\nLeft=3022.5\nTop=1507.5\nWidth=3000\nHeight=2400\n";
    App app;
    Prepare(app, stored);
    OwnServer server(app.folder / "xvfb.log");
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    ASSERT_TRUE(Start(app, {{"DISPLAY", server.name}, {"GDK_SCALE", "2"}}, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server.Kill();
    ASSERT_TRUE(Exited(app, std::chrono::seconds(20)));
    const std::string text = ReadFile(app.Ini());
    EXPECT_EQ(IniValue(text, "Window", "Left"), "3022.5") << text;
    EXPECT_EQ(IniValue(text, "Window", "Top"), "1507.5") << text;
}

// The states a close passes through: the old file, then each of its six writes in turn.
std::vector<std::string> StatesOfAClose(const fs::path& scratch, const std::string& old, const std::string& last) {
    std::vector<std::string> states = {old};
    WriteFile(scratch, old);
    for (const char* key : kKeys) {
        profile::WriteString("Window", key, IniValue(last, "Window", key).c_str(), scratch.c_str());
        states.push_back(ReadFile(scratch));
    }
    fs::remove(scratch);
    return states;
}

// Closes killed at a random moment: the file is always the old one or one of the close's steps,
// byte for byte, and no temporary file but the one reused name is ever beside it.
TEST(Files, KilledClosesLeaveAWholeFile) {
    App app;
    std::string old = "[Window]\nLeft= 1500\nTop= 1650\nWidth= 3000\nHeight= 2400\nHalf=yes\n";
    for (int line = 0; old.size() < 4000; ++line) old += "; the user's own line " + std::to_string(line) + "\n";
    Prepare(app, old);
    auto start = [&] {
        app.status = -1;
        WriteFile(app.Ini(), old);
        return Start(app) && WaitUntil([&] { return Frame(app.client).x == 100 && Frame(app.client).y == 110; });
    };
    // One close watched: the moments the file changes after the signal, its writes' window.
    ASSERT_TRUE(start());
    const auto before = std::chrono::steady_clock::now();
    kill(app.pid, SIGTERM);
    std::vector<double> changes;
    std::string seen = old;
    while (app.status < 0 && changes.size() < 6) {
        const std::string now = ReadFile(app.Ini());
        if (now != seen && !now.empty()) {
            seen = now;
            changes.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        }
        int raw = 0;
        if (waitpid(app.pid, &raw, WNOHANG) == app.pid) app.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1;
    }
    ASSERT_TRUE(Exited(app));
    ASSERT_FALSE(changes.empty());
    const std::vector<std::string> states = StatesOfAClose(app.folder / "scratch.ini", old, ReadFile(app.Ini()));
    ASSERT_EQ(ReadFile(app.Ini()), states.back());

    std::mt19937 random(19);
    std::uniform_real_distribution<double> delay(std::max(0.0, changes.front() - 3), changes.back() + 3);
    const std::set<std::string> allowed = {"lunoxa", "Lunoxa.ini", "Lunoxa.ini.1.tmp", "home", "output.log"};
    int midway = 0;
    const int rounds = 150;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(start());
        kill(app.pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay(random)));
        kill(app.pid, SIGKILL);
        ASSERT_TRUE(Exited(app));
        const std::string now = ReadFile(app.Ini());
        const auto step = std::find(states.begin(), states.end(), now);
        ASSERT_NE(step, states.end()) << "a file that is neither the old one nor a step of the close:\n" << now;
        if (step != states.begin() && step + 1 != states.end()) ++midway;
        for (const fs::directory_entry& entry : fs::directory_iterator(app.folder))
            EXPECT_TRUE(allowed.count(entry.path().filename().string())) << entry.path();
    }
    std::printf("%d kills, %d of them midway through the close (its writes %.1f to %.1f ms after the signal)\n", rounds,
                midway, changes.front(), changes.back());
}

}  // namespace
