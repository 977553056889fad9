// The program with the user's files in every form: a settings file that is a link, one with two
// names, a FIFO or a device; a picture that is a FIFO; two copies writing one file at once; the
// XDG folders when they are invalid; and closes killed at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

// Without a usable runtime folder the one-copy guard still holds, in a private folder of the user's.
TEST(Files, NoRuntimeFolderKeepsTheGuard) {
    for (bool unset : {false, true}) {
        SCOPED_TRACE(unset ? "unset, no HOME" : "a missing folder");
        App first;
        Prepare(first, kGeometry);
        std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", (first.folder / "missing").string()}};
        if (unset) env = {{"XDG_RUNTIME_DIR", UNSET}, {"HOME", UNSET}};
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
        struct stat info;
        const std::string own = "/tmp/lunoxa-" + std::to_string(getuid());
        if (unset) {
            ASSERT_EQ(stat(own.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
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
