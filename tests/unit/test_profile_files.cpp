// The settings file in every form a user's file takes, with real files of each kind: a symbolic
// link (also one another user planted), a file with two names, a FIFO, a device, a terminal, a
// huge sparse file and one at the size limit, another user's file and lock, a full file system, a
// leftover temporary file, and two processes writing one file at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "platform/profile_portable.h"
#include "../common/file_events.h"
#include "../common/other_user.h"

namespace {

namespace fs = std::filesystem;

class ProfileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        do folder_ = fs::temp_directory_path() / ("lunoxa-files-" + std::to_string(random()));
        while (!fs::create_directory(folder_));
        ini_ = (folder_ / "Lunoxa.ini").string();
    }
    void TearDown() override {
        if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    std::string Listing(const fs::path& folder) const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        std::string text;
        for (const std::string& name : names) text += name + " ";
        return text;
    }

    fs::path folder_;
    std::string ini_;
    std::string mounted_;
};

void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << file;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Get(const char* section, const char* key, const std::string& file) {
    char buffer[256];
    const unsigned long count = profile::GetString(section, key, "fb", buffer, sizeof buffer, file.c_str());
    return std::string(buffer, count);
}

// Runs work in a child process and tells whether it returned true within the time; a child that
// hangs or runs out of its memory allowance is ended and counts as a failure.
bool InChild(const std::function<bool()>& work, double seconds = 10, rlim_t memory = 512u << 20) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit = {memory, memory};
        setrlimit(RLIMIT_AS, &limit);
        _exit(work() ? 0 : 1);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "still running after " << seconds << " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr const char* kOld = "[Window]\r\nTop=1\r\n; the user's own line\r\n";
constexpr const char* kNew = "[Window]\r\nTop=2\r\n; the user's own line\r\n";

// The link stays a link, its target gets the content, and the temporary file lay beside the target.
TEST_F(ProfileFiles, LinkedFileWritesItsTarget) {
    fs::create_directory(folder_ / "dotfiles");
    Put(folder_ / "dotfiles" / "L.ini", kOld);
    fs::create_symlink("dotfiles/L.ini", ini_);
    EXPECT_EQ(Get("Window", "Top", ini_), "1");
    ASSERT_TRUE(profile::WriteString("Window", "Top", "2", ini_.c_str()));
    EXPECT_TRUE(fs::is_symlink(ini_));
    EXPECT_EQ(fs::read_symlink(ini_), "dotfiles/L.ini");
    EXPECT_EQ(Bytes(folder_ / "dotfiles" / "L.ini"), kNew);
    EXPECT_EQ(Listing(folder_), "Lunoxa.ini dotfiles ");
    EXPECT_EQ(Listing(folder_ / "dotfiles"), "L.ini ");
}

// A link to a link to a file that is not there yet: the file is made where the last link points.
TEST_F(ProfileFiles, LinkToAMissingFileMakesIt) {
    fs::create_directory(folder_ / "dotfiles");
    fs::create_symlink(folder_ / "dotfiles" / "L.ini", folder_ / "middle.ini");
    fs::create_symlink("middle.ini", ini_);
    ASSERT_TRUE(profile::WriteString("Window", "Top", "2", ini_.c_str()));
    EXPECT_TRUE(fs::is_symlink(ini_));
    EXPECT_TRUE(fs::is_symlink(folder_ / "middle.ini"));
    EXPECT_EQ(Bytes(folder_ / "dotfiles" / "L.ini"), "[Window]\r\nTop=2\r\n");
}

// Both names of a file with two see the change.
TEST_F(ProfileFiles, HardLinkedFileChangesUnderEveryName) {
    Put(ini_, kOld);
    fs::create_hard_link(ini_, folder_ / "other.ini");
    ASSERT_TRUE(profile::WriteString("Window", "Top", "2", ini_.c_str()));
    EXPECT_EQ(Bytes(ini_), kNew);
    EXPECT_EQ(Bytes(folder_ / "other.ini"), kNew);
    EXPECT_EQ(fs::hard_link_count(ini_), 2u);
    ASSERT_TRUE(profile::WriteString("Window", "Left", "123456789", ini_.c_str()));
    EXPECT_EQ(Bytes(folder_ / "other.ini"), "[Window]\r\nTop=2\r\n; the user's own line\r\nLeft=123456789\r\n");
    EXPECT_EQ(Listing(folder_), "Lunoxa.ini other.ini ");
}

// What is no regular file is a file that cannot be read: the fallback at once, never written.
TEST_F(ProfileFiles, FifoIsNeitherWaitedForNorWritten) {
    ASSERT_EQ(mkfifo(ini_.c_str(), 0600), 0);
    const std::string ini = ini_;
    EXPECT_TRUE(InChild([ini] { return Get("Window", "Top", ini) == "fb"; }));
    EXPECT_TRUE(InChild([ini] { return !profile::WriteString("Window", "Top", "2", ini.c_str()); }));
    struct stat info;
    ASSERT_EQ(lstat(ini_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Listing(folder_), "Lunoxa.ini ");
}

TEST_F(ProfileFiles, DeviceIsNeitherReadWholeNorWritten) {
    for (const char* device : {"/dev/zero", "/dev/null", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        fs::remove(ini_);
        fs::create_symlink(device, ini_);
        const std::string ini = ini_;
        EXPECT_TRUE(InChild([ini] { return Get("Window", "Top", ini) == "fb"; }));
        EXPECT_TRUE(InChild([ini] { return !profile::WriteString("Window", "Top", "2", ini.c_str()); }));
        EXPECT_TRUE(fs::is_symlink(ini_));
        EXPECT_EQ(fs::read_symlink(ini_), device);
        EXPECT_EQ(Listing(folder_), "Lunoxa.ini ");
    }
}

// A file far larger than any settings file: not read, not rewritten, and a sparse one stays sparse.
TEST_F(ProfileFiles, HugeSparseFileIsLeftAlone) {
    Put(ini_, kOld);
    ASSERT_EQ(truncate(ini_.c_str(), 1LL << 30), 0);
    struct stat before;
    ASSERT_EQ(stat(ini_.c_str(), &before), 0);
    const std::string ini = ini_;
    EXPECT_TRUE(InChild([ini] { return Get("Window", "Top", ini) == "fb"; }, 10));
    EXPECT_TRUE(InChild([ini] { return !profile::WriteString("Window", "Top", "2", ini.c_str()); }, 10));
    struct stat after;
    ASSERT_EQ(stat(ini_.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, 1LL << 30);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Listing(folder_), "Lunoxa.ini ");
}

// The limit itself: a file of exactly the limit is read, one byte more is not.
TEST_F(ProfileFiles, LimitIsSixteenMebibytes) {
    const std::string body = "[Window]\r\nTop=1\r\n;";
    std::string bytes = body + std::string(platform::MAX_SETTINGS_BYTES - body.size(), 'x');
    Put(ini_, bytes);
    EXPECT_EQ(Get("Window", "Top", ini_), "1");
    Put(ini_, bytes + "x");
    EXPECT_EQ(Get("Window", "Top", ini_), "fb");
    EXPECT_FALSE(profile::WriteString("Window", "Top", "2", ini_.c_str()));
    EXPECT_EQ(fs::file_size(ini_), platform::MAX_SETTINGS_BYTES + 1);
}

// At the limit, a write that would grow the file is refused and leaves it as it was, so that it
// stays readable; one that keeps its length is made.
TEST_F(ProfileFiles, NoWriteGrowsAFilePastTheLimit) {
    const std::string body = "[Window]\r\nTop=1\r\n;";
    const std::string bytes = body + std::string(platform::MAX_SETTINGS_BYTES - body.size(), 'x');
    Put(ini_, bytes);
    EXPECT_FALSE(profile::WriteString("Window", "Half", "True", ini_.c_str()));
    EXPECT_TRUE(Bytes(ini_) == bytes);
    EXPECT_TRUE(profile::WriteString("Window", "Top", "2", ini_.c_str()));
    EXPECT_EQ(fs::file_size(ini_), platform::MAX_SETTINGS_BYTES);
    EXPECT_EQ(Get("Window", "Top", ini_), "2");
    EXPECT_EQ(Listing(folder_), "Lunoxa.ini ");
}

// A settings file that is a link to a terminal (a real pseudo-terminal's) is looked at and
// refused before it is opened: no open reaches the terminal, which could otherwise become the
// process's own.
TEST_F(ProfileFiles, TerminalIsNeverOpened) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    fs::create_symlink(terminal, ini_);
    {
        FileEvents watch(terminal, IN_OPEN);
        ASSERT_GE(watch.fd, 0);
        // The watch sees an open of the terminal.
        close(open(terminal.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_EQ(watch.Count(), 1);
        EXPECT_EQ(Get("Window", "Top", ini_), "fb");
        EXPECT_FALSE(profile::WriteString("Window", "Top", "2", ini_.c_str()));
        EXPECT_EQ(watch.Count(), 0) << "the terminal was opened";
    }
    close(master);
    EXPECT_TRUE(fs::is_symlink(ini_));
    EXPECT_EQ(Listing(folder_), "Lunoxa.ini ");
}

// A link in a folder that others may write is followed only when no other user can have planted
// it. A link of the user's own is followed anywhere, and so is any link in a folder no one else
// may write into; one another user made in a group-writable folder steers no write.
TEST_F(ProfileFiles, LinkPlantedByAnotherUserSteersNoWrite) {
    uid_t uid;
    gid_t gid;
    if (!OtherUser(uid, gid)) GTEST_SKIP() << "needs root to give a link to the user nobody";
    const struct {
        const char* name;
        bool linkOfAnother;
        fs::perms folder;
        bool followed;
    } cases[] = {
        {"another's link, group-writable folder", true, fs::perms::owner_all | fs::perms::group_all, false},
        {"another's link, folder writable by all", true, fs::perms::all, false},
        {"own link, group-writable folder", false, fs::perms::owner_all | fs::perms::group_all, true},
        {"another's link, folder of the owner alone", true, fs::perms::owner_all | fs::perms::group_read, true},
    };
    const fs::path victim = folder_ / "profile";
    const fs::path shared = folder_ / "shared";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(shared);
        fs::create_directory(shared);
        Put(victim, "export PATH\n");
        const std::string ini = (shared / "Lunoxa.ini").string();
        fs::create_symlink(victim, ini);
        if (c.linkOfAnother) {
            ASSERT_EQ(lchown(ini.c_str(), uid, gid), 0);
        }
        fs::permissions(shared, c.folder);
        EXPECT_EQ(profile::WriteString("Window", "Top", "2", ini.c_str()), c.followed);
        EXPECT_EQ(Bytes(victim), c.followed ? "export PATH\n[Window]\r\nTop=2\r\n" : "export PATH\n");
        EXPECT_TRUE(fs::is_symlink(ini));
        EXPECT_EQ(Listing(shared), "Lunoxa.ini ");
    }
}

// Another user who holds a lock on the settings folder (which is theirs to read) delays no
// write; another copy of the program that holds the file's own lock and never lets go delays the
// six writes of a close by well under a second in all.
TEST_F(ProfileFiles, NoLockHoldsACloseUp) {
    uid_t uid;
    gid_t gid;
    const bool asAnother = OtherUser(uid, gid);
    Put(ini_, kOld);
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const std::string folder = folder_.string(), ini = ini_;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::vector<pid_t> holders;
    for (bool another : {true, false}) {
        if (another && !asAnother) continue;
        const pid_t holder = fork();
        if (holder == 0) {
            bool held;
            if (another) {
                const int fd = setgid(gid) == 0 && setuid(uid) == 0 ? open(folder.c_str(), O_RDONLY | O_DIRECTORY) : -1;
                held = fd >= 0 && flock(fd, LOCK_EX) == 0;
            } else {
                held = platform::BeginRewrite(ini.c_str()) >= 0;
            }
            const char answer = held ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        holders.push_back(holder);
        char answer = 0;
        ASSERT_EQ(read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y') << (another ? "the other user took no lock" : "the other copy took no lock");
    }
    close(ready[0]);
    close(ready[1]);
    if (!asAnother) std::printf("without root and a user nobody, only the other copy's lock is tried\n");
    EXPECT_TRUE(InChild([ini] {
        const auto start = std::chrono::steady_clock::now();
        for (const char* key : {"Top", "Left", "Width", "Height", "Half", "Front"}) {
            if (!profile::WriteString("Window", key, "7", ini.c_str())) return false;
        }
        return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900);
    }, 60));
    for (const pid_t holder : holders) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    EXPECT_EQ(Get("Window", "Front", ini_), "7");
}

// A temporary file a killed write left is the program's own name and is reused; nothing else
// beside the file is touched, and none is left after a write.
TEST_F(ProfileFiles, LeftoverTemporaryFileIsReusedAndNothingElseTouched) {
    Put(ini_, kOld);
    Put(folder_ / "Lunoxa.ini.1.tmp", "[Window]\r\nTop=half");
    Put(folder_ / "Lunoxa.ini.backup", "mine");
    Put(folder_ / "Lunoxa.ini.2.tmp", "mine too");
    for (int round = 0; round < 3; ++round) ASSERT_TRUE(profile::WriteString("Window", "Top", "2", ini_.c_str()));
    EXPECT_EQ(Bytes(ini_), kNew);
    EXPECT_EQ(Listing(folder_), "Lunoxa.ini Lunoxa.ini.2.tmp Lunoxa.ini.backup ");
    EXPECT_EQ(Bytes(folder_ / "Lunoxa.ini.backup"), "mine");
}

TEST_F(ProfileFiles, ModeIsKept) {
    Put(ini_, kOld);
    fs::permissions(ini_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(profile::WriteString("Window", "Top", "2", ini_.c_str()));
    EXPECT_EQ(fs::status(ini_).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Bytes(ini_), kNew);
}

// Root writing another user's file leaves it that user's, who can go on writing it.
TEST_F(ProfileFiles, OwnerAndGroupAreKept) {
    uid_t uid;
    gid_t gid;
    if (!OtherUser(uid, gid)) GTEST_SKIP() << "needs root and a user nobody to give a file away";
    Put(ini_, kOld);
    ASSERT_EQ(chown(ini_.c_str(), uid, gid), 0);
    ASSERT_TRUE(profile::WriteString("Window", "Top", "2", ini_.c_str()));
    struct stat info;
    ASSERT_EQ(stat(ini_.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, uid);
    EXPECT_EQ(info.st_gid, gid);
    EXPECT_EQ(Bytes(ini_), kNew);
    EXPECT_EQ(Listing(folder_), "Lunoxa.ini ");
}

// A user who may write another user's file, but cannot give a new file that owner, rewrites it in
// place: its owner keeps it.
TEST_F(ProfileFiles, FileWhoseOwnerCannotBeGivenIsRewrittenInPlace) {
    uid_t uid;
    gid_t gid;
    if (!OtherUser(uid, gid)) GTEST_SKIP() << "needs root to act as the user nobody";
    Put(ini_, kOld);
    fs::permissions(ini_, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
    fs::permissions(folder_, fs::perms::all);
    struct stat before;
    ASSERT_EQ(stat(ini_.c_str(), &before), 0);
    const std::string ini = ini_;
    EXPECT_TRUE(InChild([=] {
        return setgid(gid) == 0 && setuid(uid) == 0 && profile::WriteString("Window", "Top", "2", ini.c_str());
    }));
    struct stat after;
    ASSERT_EQ(stat(ini_.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Bytes(ini_), kNew);
    EXPECT_EQ(Listing(folder_), "Lunoxa.ini ");
}

// A full file system: no inode left for a new file, then no space for a longer one either. The
// file is rewritten in place whole, or left exactly as it was; never cut.
TEST_F(ProfileFiles, FullFileSystemNeverCutsTheFile) {
    const fs::path small = folder_ / "small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k,nr_inodes=4") != 0) {
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    mounted_ = small.string();
    const std::string ini = (small / "Lunoxa.ini").string();
    std::string old = "[Window]\r\nTop=1\r\n;" + std::string(4090 - 20, 'x') + "\r\n";
    ASSERT_EQ(old.size(), 4090u);
    Put(ini, old);
    Put(small / "filler", "");
    // Every inode taken: nothing new can be made beside the file.
    for (int i = 0; std::ofstream(small / ("f" + std::to_string(i))).is_open(); ++i) {
    }
    const std::string longer(300, 'L');
    ASSERT_TRUE(profile::WriteString("Window", "Top", longer.c_str(), ini.c_str()));
    std::string expected = old;
    expected.replace(14, 1, longer);
    EXPECT_EQ(Bytes(ini), expected);

    // Every block taken too: the longer text cannot be reserved, and the file stays as it was.
    {
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string block(1024, 'z');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    const std::string before = Bytes(ini);
    const std::string much(20000, 'M');
    EXPECT_FALSE(profile::WriteString("Window", "Left", much.c_str(), ini.c_str()));
    EXPECT_EQ(Bytes(ini), before);
    EXPECT_EQ(fs::file_size(ini), before.size());
}

// Two processes each writing its own keys into one file, many times over at once: no key is lost.
TEST_F(ProfileFiles, TwoWritersAtOnceLoseNoKey) {
    Put(ini_, "[Window]\r\n");
    const std::string ini = ini_;
    auto writer = [ini](const char* prefix) {
        return [ini, prefix] {
            for (int i = 0; i < 100; ++i) {
                const std::string key = std::string(prefix) + std::to_string(i % 20);
                if (!profile::WriteString("Window", key.c_str(), std::to_string(i).c_str(), ini.c_str())) return false;
            }
            return true;
        };
    };
    const pid_t other = fork();
    if (other == 0) _exit(writer("B")() ? 0 : 1);
    EXPECT_TRUE(writer("A")());
    int status = 0;
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < 20; ++i) {
            const std::string key = std::string(prefix) + std::to_string(i);
            EXPECT_EQ(Get("Window", key.c_str(), ini_), std::to_string(80 + i)) << key;
        }
    }
    EXPECT_EQ(Listing(folder_), "Lunoxa.ini ");
}

}  // namespace
