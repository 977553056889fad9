// The POSIX file services that the Linux platform files share with the profile functions': opening
// only regular files, making folders, the user's private folder for lock files, and names held as locks.
#ifndef LUNOXA_FILE_POSIX_H
#define LUNOXA_FILE_POSIX_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace posix {

// Every open: it never waits (a FIFO for its writer), never makes a terminal the process's own,
// and is not inherited by programs started later.
constexpr int OPEN_FLAGS = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A file descriptor, closed on every path.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Opens path only if it names a regular file, looked at before it is opened: a FIFO would wait for
// a writer, a terminal could become the process's own, and opening /dev/ptmx makes a new one. The
// open never waits, never takes a terminal and is closed in programs started later. A link as the
// last part of the path is followed unless noFollow. Returns -1 (errno EINVAL for a file of
// another kind) on failure; info receives the file's status.
int OpenRegularFile(const char* path, int access, struct stat& info, bool noFollow = false);

// Makes path and the folders above it that are missing, each new one 0700; false when path is no
// folder in the end.
bool MakeFolders(const std::string& path);

// A folder of this user's that no other user may write into, for lock files no one else can take
// or hold: XDG_RUNTIME_DIR when it names one; otherwise lunoxa-UID in the temporary folder, made
// 0700; failing that, lunoxa in the user's cache folder, made with its parents. Empty when there is
// none at all.
std::string RuntimeFolder();

// Holds name in the abstract socket namespace for as long as the descriptor returned is open; the
// system lets go of it when the process ends, a crash included. Any user may bind any such name:
// when it is held already the answer is -1, and holder is the user id of the process holding it,
// or -1 when it cannot be asked (one letting go of the name, or one that never listens).
int HoldName(const std::string& name, long& holder);

// 64-bit FNV-1a, to fold a path of any length into a short name.
unsigned long long Fold(const std::string& text);

}  // namespace posix

#endif
