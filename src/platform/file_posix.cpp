// The profile functions' file services on POSIX systems (the native stand-in and the Linux
// build): whole-file reads of regular files only, replacing a file through one temporary file
// beside it, and the lock that keeps two copies of the program from rewriting one file at once.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/platform.h"

namespace {

// The one temporary name a replacement uses beside its file: a leftover of a run that was killed
// halfway is removed and made anew, so none pile up.
constexpr char TEMPORARY_SUFFIX[] = ".1.tmp";

// How long a write waits for another copy of the program to finish its own.
constexpr int LOCK_WAIT_MILLISECONDS = 5000;

// A file descriptor, closed on every path.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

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

// The file a chain of symbolic links at path ends in, which may not exist yet; path itself when
// it is no link. Writing there keeps the links links, and the file they name gets the content.
std::string LinkTarget(const char* path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        char link[4096];
        const ssize_t length = readlink(current.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return current;
        std::string next(link, static_cast<std::size_t>(length));
        if (next[0] != '/' && current.find('/') != std::string::npos) next = FolderOf(current) + "/" + next;
        current = next;
    }
    return current;  // a loop of links, which every open below refuses as the system does
}

// Opens path without waiting on it, whatever it is (an open of a FIFO for reading waits for a
// writer, a terminal could become the process's own): what is no regular file is refused.
int OpenRegular(const char* path, int access, struct stat& info) {
    const int fd = open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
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
    Fd file = {existed ? OpenRegular(path.c_str(), O_WRONLY, info)
                       : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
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
    Fd directory = {open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (directory.fd >= 0) fsync(directory.fd);
}

}  // namespace

namespace platform {

bool ReadWholeFile(const char* path, std::string& bytes, bool& missing) {
    bytes.clear();
    missing = false;
    struct stat info = {};
    Fd file = {OpenRegular(path, O_RDONLY, info)};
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

// The new content goes to a temporary file beside the file the path names (through its links),
// which is then renamed over it: a crash, a full disk or a power loss leaves the old file or the
// new one. The new file takes the old one's owner, group and mode.
bool ReplaceWholeFile(const char* path, const std::string& bytes) {
    const std::string target = LinkTarget(path);
    struct stat old = {};
    const bool existed = stat(target.c_str(), &old) == 0;
    if (existed) {
        // A file this user may not write stays as it is, although its folder would let a new
        // file take its place.
        Fd probe = {OpenRegular(target.c_str(), O_WRONLY, old)};
        if (probe.fd < 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // Every name of a file with several sees the new content only if the file itself changes.
    if (existed && old.st_nlink > 1) return WriteInPlace(target, bytes, existed);

    const std::string temporary = target + TEMPORARY_SUFFIX;
    unlink(temporary.c_str());
    Fd file = {open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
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

// An advisory lock on the folder of the file the path names: the file itself is replaced by a
// new one at every write, so a lock on it would not be seen by a copy that opened the new one.
NativeHandle BeginRewrite(const char* path) {
    const int folder = open(FolderOf(LinkTarget(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    const timespec pause = {0, 10 * 1000 * 1000};
    for (int waited = 0; flock(folder, LOCK_EX | LOCK_NB) != 0; waited += 10) {
        // Past the wait, the write goes ahead unguarded rather than never.
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= LOCK_WAIT_MILLISECONDS) break;
        nanosleep(&pause, nullptr);
    }
    return folder;
}

void EndRewrite(NativeHandle hold) {
    if (hold >= 0) close(static_cast<int>(hold));
}

}  // namespace platform
