// The Linux program's system side: the one-copy lock, the XDG folders the settings and the lock lie
// in, and the profile and text calls.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// 64-bit FNV-1a, to fold a path of any length into a short name.
unsigned long long Fold(const std::string& text) {
    unsigned long long hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// A folder of this user's that no other user may write into, so that no one else can take or
// hold the lock files in it; one the program made itself must be no link to elsewhere.
bool IsOwnFolder(const char* path, mode_t forbidden, bool followLink) {
    struct stat info;
    return (followLink ? stat(path, &info) : lstat(path, &info)) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid() && (info.st_mode & forbidden) == 0;
}

// XDG_RUNTIME_DIR when it names a folder of the user's; otherwise, as when it is unset or names a
// missing folder, a private folder in the temporary folder, made 0700 and checked to be the
// user's; failing that, one in the user's cache folder.
std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsOwnFolder(runtime, S_IWGRP | S_IWOTH, true)) return runtime;
    char name[32];
    std::snprintf(name, sizeof name, "lunoxa-%lu", static_cast<unsigned long>(getuid()));
    GText folders[] = {GText(g_build_filename(g_get_tmp_dir(), name, nullptr)),
                       GText(g_build_filename(g_get_user_cache_dir(), "lunoxa", nullptr))};
    for (const GText& folder : folders)
        if ((mkdir(folder.text, 0700) == 0 || errno == EEXIST) && IsOwnFolder(folder.text, 077, false))
            return folder.text;
    return "";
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

}  // namespace

const std::string& AppTitle() { return appTitle; }

namespace platform {

void SetAppTitle(const std::string& title) { appTitle = title; }

// One copy per executable file and user: a lock on a file in the user's runtime folder named by
// the executable's real path. The system drops the lock when the process ends, a crash included.
bool PreviousInstance() {
    char name[64];
    std::snprintf(name, sizeof name, "lunoxa-%016llx.lock", Fold(ExecutablePath()));
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return false;  // no folder of the user's at all: nowhere to hold a lock
    GText path(g_build_filename(folder.c_str(), name, nullptr));
    int fd = open(path.text, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return errno == EWOULDBLOCK;
    }
    lockFile = fd;  // held for the life of the process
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
    g_mkdir_with_parents(folder.text, 0700);
    return profile::WriteString(section, key, value, file);
}

// The program's text is UTF-8, and so is the ANSI code page here. File names are bytes and pass
// unchanged; text read from the file that is no UTF-8 gets replacement characters, as Windows'
// own conversion does.
bool ToAnsi(const std::string& text, std::string& ansi, unsigned long&) {
    ansi = text;
    return true;
}

bool FromAnsi(const std::string& ansi, std::string& text, unsigned long&) {
    text.clear();
    // Null bytes are kept as they are: GLib would replace them too.
    for (size_t start = 0; start <= ansi.size();) {
        size_t end = std::min(ansi.find('\0', start), ansi.size());
        GText valid(g_utf8_make_valid(ansi.data() + start, static_cast<gssize>(end - start)));
        text += valid.text;
        if (end < ansi.size()) text += '\0';
        start = end + 1;
    }
    return true;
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
