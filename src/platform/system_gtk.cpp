// The Linux program's system side: the one-copy lock, the settings file's XDG folder, the closing
// signals, and the profile calls, error texts and decimal separator (the conversions are
// text_posix.cpp's). The private folder the locks lie in is posix::RuntimeFolder's.
#include <fcntl.h>
#include <glib-unix.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_posix.h"
#include "platform/form_gtk.h"
#include "platform/platform.h"
#include "platform/profile_portable.h"
#include "platform/scoped_gtk.h"

namespace {

std::string appTitle;
int lockFile = -1;

std::string ExecutablePath() {
    GText path(g_file_read_link("/proc/self/exe", nullptr));
    return path.text ? path.text : "";
}

// With no private folder at all, the guard is a name of the user's in the abstract socket
// namespace, held until the window has gone. Any user may bind any such name: one that another
// user holds is no copy of this user's.
bool NamedGuardHeld(const std::string& executable) {
    char name[64];
    std::snprintf(name, sizeof name, "lunoxa-%lu-%016llx", static_cast<unsigned long>(getuid()),
                  posix::Fold(executable));
    long holder = -1;
    lockFile = posix::HoldName(name, holder);
    return lockFile < 0 && holder == static_cast<long>(getuid());
}

// XDG_CONFIG_HOME when it is an absolute path that is a folder or not there yet; a relative
// value, which the XDG rules call invalid, or a plain file gives the default, ~/.config.
std::string ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    struct stat info;
    if (config && config[0] == '/' && (stat(config, &info) == 0 ? S_ISDIR(info.st_mode) : errno == ENOENT)) {
        return config;
    }
    GText folder(g_build_filename(g_get_home_dir(), ".config", nullptr));
    return folder.text;
}

// The session ending, a closed terminal and Ctrl-C close the window as its close button does. The
// handler only writes a byte into a pipe that the main loop watches: GLib's own signal sources would
// start a thread of their own for the purpose.
int signalPipe[2] = {-1, -1};

void OnSignalArrived(int) {
    const int saved = errno;
    const char byte = 0;
    if (write(signalPipe[1], &byte, 1) < 0) {
        // A full pipe already holds a close that is yet to be run.
    }
    errno = saved;
}

gboolean OnSignal(gint fd, GIOCondition, gpointer) {
    char bytes[16];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    platform::UnloadForm();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void CatchSignals() {
    if (!g_unix_open_pipe(signalPipe, FD_CLOEXEC, nullptr)) return;
    g_unix_set_fd_nonblocking(signalPipe[0], TRUE, nullptr);
    g_unix_set_fd_nonblocking(signalPipe[1], TRUE, nullptr);
    g_unix_fd_add(signalPipe[0], G_IO_IN, OnSignal, nullptr);
    struct sigaction action = {};
    action.sa_handler = OnSignalArrived;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

const std::string& AppTitle() { return appTitle; }

// The window has gone and its state is stored: a start from here on is a new run, however long
// the process still takes to end.
void ReleaseOneCopyLock() {
    if (lockFile >= 0) close(lockFile);
    lockFile = -1;
}

namespace platform {

void SetAppTitle(const std::string& title) { appTitle = title; }

// One copy per executable file and user: a lock on a file in the user's runtime folder
// (posix::RuntimeFolder) named by the executable's real path or, with no such folder, on a name only
// this user's copies answer to. The program lets it go once its window has gone, and the system
// when the process ends, a crash included.
bool PreviousInstance() {
    const std::string executable = ExecutablePath();
    char name[64];
    std::snprintf(name, sizeof name, "/lunoxa-%016llx.lock", posix::Fold(executable));
    const std::string folder = posix::RuntimeFolder();
    if (folder.empty()) return NamedGuardHeld(executable);
    int fd = open((folder + name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | posix::OPEN_FLAGS, 0600);
    if (fd < 0) return NamedGuardHeld(executable);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return errno == EWOULDBLOCK;
    }
    lockFile = fd;  // held until the window has gone
    return false;
}

// A settings file beside the executable makes a portable folder; otherwise the settings live in
// the user's configuration folder.
std::string ExeFolder() {
    GText exeFolder(g_path_get_dirname(ExecutablePath().c_str()));
    GText beside(g_build_filename(exeFolder.text, (appTitle + ".ini").c_str(), nullptr));
    if (g_file_test(beside.text, G_FILE_TEST_EXISTS)) return exeFolder.text;
    GText config(g_build_filename(ConfigFolder().c_str(), "lunoxa", nullptr));
    return config.text;
}

char PathSeparator() { return '/'; }

unsigned long GetPrivateProfileStringA(const char* section, const char* key, const char* fallback, char* buffer,
                                       unsigned long size, const char* file) {
    return profile::GetString(section, key, fallback, buffer, size, file);
}

// The configuration folder is made at the first write.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    GText folder(g_path_get_dirname(file));
    posix::MakeFolders(folder.text);
    return profile::WriteString(section, key, value, file);
}

// The system's own words in the user's language; the one Windows code the program names is
// lack of memory.
std::string ErrorText(unsigned long error) {
    return g_strerror(error == ERROR_OUT_OF_MEMORY ? ENOMEM : static_cast<int>(error));
}

std::string DecimalSeparator() {
    locale_t user = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!user) return ".";
    std::string separator = nl_langinfo_l(RADIXCHAR, user);
    GText utf8(g_convert(separator.c_str(), -1, "UTF-8", nl_langinfo_l(CODESET, user), nullptr, nullptr, nullptr));
    freelocale(user);
    if (utf8.text) separator = utf8.text;
    return separator.empty() ? "." : separator;
}

}  // namespace platform
