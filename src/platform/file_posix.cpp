// The profile functions' file services on POSIX systems (the native stand-in and the Linux
// build): whole-file reads of regular files only, replacing a file through one temporary file
// beside it, the lock that keeps two copies of the program from rewriting one file at once, and the
// user's private folder for the one-copy lock.
#include "platform/file_posix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"

using posix::Fd;
using posix::OPEN_FLAGS;

namespace {

// The one temporary name a replacement uses beside its file: a leftover of a run that was killed
// halfway is removed and made anew, so none pile up.
constexpr char TEMPORARY_SUFFIX[] = ".1.tmp";

// How long the writes of one process wait in all for other copies of the program to finish
// theirs: a close's six writes together stay well under a second, whoever holds the lock.
constexpr long LOCK_WAIT_MILLISECONDS = 500;
long lockWaited = 0;  // of that, spent so far

bool WriteAll(int fd, const char* data, std::size_t size, off_t at) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// The folder part of path, "." when it has none.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A link may steer a write only where no other user can have planted it: it is this user's or the
// folder's owner's, or its folder lets no one else make names in it. This is the kernel's rule for
// sticky folders (protected_symlinks), held for every folder: in a group-writable one, another
// user could otherwise point the settings file at any file of this user's.
bool TrustedLink(const std::string& link, const struct stat& info) {
    struct stat folder = {};
    if (stat(FolderOf(link).c_str(), &folder) != 0) return false;
    return info.st_uid == geteuid() || info.st_uid == folder.st_uid || (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The file a chain of symbolic links at path ends in, which may not exist yet; path itself when
// it is no link. Writing there keeps the links links, and the file they name gets the content.
// trusted is false when a link of the chain may have been planted by another user.
std::string LinkTarget(const char* path, bool& trusted) {
    trusted = true;
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info = {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char link[4096];
        const ssize_t length = readlink(current.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return current;
        trusted = trusted && TrustedLink(current, info);
        std::string next(link, static_cast<std::size_t>(length));
        if (next[0] != '/' && current.find('/') != std::string::npos) next = FolderOf(current) + "/" + next;
        current = next;
    }
    return current;  // a loop of links, which every open below refuses as the system does
}

// The file the path names with every link resolved, its folders' too: one name per file, so that
// copies reaching it by different paths share its lock.
std::string ResolvedPath(const char* path) {
    bool trusted = true;
    const std::string target = LinkTarget(path, trusted);
    char* folder = realpath(FolderOf(target).c_str(), nullptr);
    if (!folder) return target;
    std::string resolved = folder;
    std::free(folder);
    const std::size_t slash = target.find_last_of('/');
    return resolved + "/" + (slash == std::string::npos ? target : target.substr(slash + 1));
}

// Makes the file at least as long as bytes with real blocks behind every byte, so that the
// overwrite that follows cannot fail for want of space; a sparse extension would reserve nothing.
bool Reserve(int fd, off_t oldSize, const std::string& bytes) {
    const off_t size = static_cast<off_t>(bytes.size());
    if (size <= oldSize) return true;
    const int error = posix_fallocate(fd, oldSize, size - oldSize);
    if (error == 0) return true;
    // A file system that cannot allocate ahead gets the new tail written first, at real blocks.
    if (error != EOPNOTSUPP && error != EINVAL) return false;
    return WriteAll(fd, bytes.data() + oldSize, bytes.size() - static_cast<std::size_t>(oldSize), oldSize);
}

// For a file that must keep its inode (several names, or an owner this process cannot give a new
// file) or a folder in which nothing new can be made: the full new length is reserved first, and
// if that fails the file is left as it was; only then are its bytes overwritten and cut to the
// new length.
bool WriteInPlace(const std::string& path, const std::string& bytes, bool existed) {
    struct stat info = {};
    Fd file = {existed ? posix::OpenRegularFile(path.c_str(), O_WRONLY, info, true)
                       : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | OPEN_FLAGS, 0666)};
    if (file.fd < 0) return false;
    if (!Reserve(file.fd, info.st_size, bytes)) {
        if (!existed) unlink(path.c_str());
        if (ftruncate(file.fd, info.st_size) == 0) fsync(file.fd);
        return false;
    }
    return WriteAll(file.fd, bytes.data(), bytes.size(), 0) &&
           ftruncate(file.fd, static_cast<off_t>(bytes.size())) == 0 && fsync(file.fd) == 0;
}

// A new file takes the old one's owner, group and mode; false when the owner cannot be given
// (a user other than root replacing another user's file).
bool TakeOwnerAndMode(int fd, const struct stat& old) {
    struct stat made = {};
    if (fstat(fd, &made) != 0) return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    // After the owner: a change of owner clears the set-user and set-group bits.
    return fchmod(fd, old.st_mode & 07777) == 0;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The rename is on disk once the folder is.
void SyncFolder(const std::string& folder) {
    Fd directory = {open(folder.c_str(), O_RDONLY | O_DIRECTORY | OPEN_FLAGS)};
    if (directory.fd >= 0) fsync(directory.fd);
}

// A folder of this user's without the forbidden mode bits; one the program made itself must be no
// link to elsewhere.
bool IsOwnFolder(const char* path, mode_t forbidden, bool followLink) {
    struct stat info = {};
    return (followLink ? stat(path, &info) : lstat(path, &info)) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid() && (info.st_mode & forbidden) == 0;
}

// An absolute folder from the environment, or the fallback.
std::string FolderFromEnvironment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : fallback;
}

std::string HomeFolder() {
    const passwd* entry = getpwuid(getuid());
    return FolderFromEnvironment("HOME", entry && entry->pw_dir ? entry->pw_dir : "");
}

long MillisecondsSince(const timespec& start) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace

namespace posix {

int OpenRegularFile(const char* path, int access, struct stat& info, bool noFollow) {
    const int follow = noFollow ? O_NOFOLLOW : 0;
    if ((noFollow ? lstat(path, &info) : stat(path, &info)) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = open(path, access | follow | OPEN_FLAGS);
    if (fd < 0) return -1;
    // The name may have been given to another file between the look and the open.
    struct stat opened = {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != info.st_dev ||
        opened.st_ino != info.st_ino) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    info = opened;
    return fd;
}

bool MakeFolders(const std::string& path) {
    struct stat info = {};
    if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const std::string parent = FolderOf(path);
    if (parent != path && parent != "." && !MakeFolders(parent)) return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsOwnFolder(runtime, S_IWGRP | S_IWOTH, true)) return runtime;
    char name[32];
    std::snprintf(name, sizeof name, "/lunoxa-%lu", static_cast<unsigned long>(getuid()));
    const std::string temporary = FolderFromEnvironment("TMPDIR", "/tmp") + name;
    if ((mkdir(temporary.c_str(), 0700) == 0 || errno == EEXIST) && IsOwnFolder(temporary.c_str(), 077, false))
        return temporary;
    const std::string home = HomeFolder();
    const std::string cache = FolderFromEnvironment("XDG_CACHE_HOME", home.empty() ? "" : home + "/.cache");
    if (cache.empty()) return std::string();
    const std::string own = cache + "/lunoxa";
    return MakeFolders(own) && IsOwnFolder(own.c_str(), 077, false) ? own : std::string();
}

int HoldName(const std::string& name, long& holder) {
    holder = -1;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (name.size() + 1 >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const sockaddr* named = reinterpret_cast<const sockaddr*>(&address);
    const int held = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (held < 0) return -1;
    // Listening lets a later process ask who holds the name.
    if (bind(held, named, length) == 0 && listen(held, 64) == 0) return held;
    close(held);
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) return -1;
    ucred peer = {};
    socklen_t size = sizeof peer;
    if (connect(probe, named, length) == 0 && getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) {
        holder = static_cast<long>(peer.uid);
    }
    close(probe);
    return -1;
}

unsigned long long Fold(const std::string& text) {
    unsigned long long hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace posix

namespace platform {

bool ReadWholeFile(const char* path, std::string& bytes, bool& missing) {
    bytes.clear();
    missing = false;
    struct stat info = {};
    Fd file = {posix::OpenRegularFile(path, O_RDONLY, info)};
    if (file.fd < 0) {
        missing = errno == ENOENT;
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > MAX_SETTINGS_BYTES) return false;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t count = read(file.fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) return true;
        bytes.append(chunk, static_cast<std::size_t>(count));
        if (bytes.size() > MAX_SETTINGS_BYTES) return false;  // it grew while it was read
    }
}

// The new content goes to a temporary file beside the file the path names (through its links,
// where no other user can have planted them), which is then renamed over it: a crash, a full disk
// or a power loss leaves the old file or the new one. The new file takes the old one's owner,
// group and mode.
bool ReplaceWholeFile(const char* path, const std::string& bytes) {
    bool trusted = true;
    const std::string target = LinkTarget(path, trusted);
    if (!trusted) return false;
    struct stat old = {};
    const bool existed = stat(target.c_str(), &old) == 0;
    if (existed) {
        // A file this user may not write stays as it is, although its folder would let a new
        // file take its place.
        Fd probe = {posix::OpenRegularFile(target.c_str(), O_WRONLY, old, true)};
        if (probe.fd < 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // Every name of a file with several sees the new content only if the file itself changes.
    if (existed && old.st_nlink > 1) return WriteInPlace(target, bytes, existed);

    const std::string temporary = target + TEMPORARY_SUFFIX;
    unlink(temporary.c_str());
    Fd file = {open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | OPEN_FLAGS, 0600)};
    if (file.fd < 0) return WriteInPlace(target, bytes, existed);
    // A file whose owner a new one cannot take is rewritten in place: a replacement owned by this
    // user would lock the file's owner out of it.
    if (existed ? !TakeOwnerAndMode(file.fd, old) : fchmod(file.fd, NewFileMode()) != 0) {
        unlink(temporary.c_str());
        return WriteInPlace(target, bytes, existed);
    }
    bool ok = WriteAll(file.fd, bytes.data(), bytes.size(), 0) && fsync(file.fd) == 0;
    ok = close(file.fd) == 0 && ok;
    file.fd = -1;
    if (ok) ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    SyncFolder(FolderOf(target));
    return true;
}

// A name held for the file the path resolves to, with the user's id in it (posix::HoldName): the
// settings file itself is replaced at every write, so a lock on it would not be seen by a copy that
// opened the new one; a lock on its folder, or on anything else others can open, would let them
// hold every write off; and a file in a private folder would not be seen by a copy whose session
// names another runtime folder. A name another user holds is no copy of this user's, and is not
// waited for; past the wait, too, the write goes ahead unguarded.
NativeHandle BeginRewrite(const char* path) {
    char name[64];
    std::snprintf(name, sizeof name, "lunoxa-ini-%lu-%016llx", static_cast<unsigned long>(geteuid()),
                  posix::Fold(ResolvedPath(path)));
    timespec start = {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const timespec pause = {0, 5 * 1000 * 1000};
    const long waitedBefore = lockWaited;
    for (;;) {
        long holder = -1;
        const int held = posix::HoldName(name, holder);
        // A holder that cannot be asked is waited for too, within the bound.
        if (held >= 0 || (holder >= 0 && holder != static_cast<long>(geteuid()))) return held;
        lockWaited = waitedBefore + MillisecondsSince(start);
        if (lockWaited >= LOCK_WAIT_MILLISECONDS) return -1;
        nanosleep(&pause, nullptr);
    }
}

void EndRewrite(NativeHandle hold) {
    if (hold >= 0) close(static_cast<int>(hold));
}

}  // namespace platform
