// The profile functions' file services on POSIX systems (the native stand-in and the Linux
// build): whole-file reads, and replacing a file through a temporary file beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// For a folder in which nothing new can be made: the file's own bytes are overwritten, then cut
// to the new length, so that only a failure in between leaves a mixture.
bool WriteInPlace(const char* path, const std::string& bytes, bool existed) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC | (existed ? 0 : O_CREAT | O_EXCL), 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes) && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok;
}

}  // namespace

namespace platform {

bool ReadWholeFile(const char* path, std::string& bytes, bool& missing) {
    bytes.clear();
    missing = false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        missing = errno == ENOENT;
        return false;
    }
    char chunk[65536];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, count);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// The new content goes to a temporary file beside the old one, which is then renamed over it:
// a crash, a full disk or a power loss leaves the old file or the new one. The new file takes the
// old one's permissions.
bool ReplaceWholeFile(const char* path, const std::string& bytes) {
    struct stat old = {};
    const bool existed = stat(path, &old) == 0;
    if (existed) {
        if (!S_ISREG(old.st_mode)) return false;
        // A file this user may not write stays as it is, although its folder would let a new
        // file take its place.
        const int probe = open(path, O_WRONLY | O_CLOEXEC);
        if (probe < 0) return false;
        close(probe);
    } else if (errno != ENOENT) {
        return false;
    }

    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) return WriteInPlace(path, bytes, existed);
    mode_t mode = old.st_mode & 07777;
    if (!existed) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

}  // namespace platform
