// The settings file on Windows: the program's own profile functions in the place of kernel32's,
// the file read and replaced by its full Unicode path, and the conversions to the ANSI code page.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/profile_portable.h"
#include "platform/text_win.h"

namespace {

// A file handle, closed on every path.
struct File {
    HANDLE handle;
    ~File() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The one temporary name a replacement uses beside its file: a leftover of a run that was killed
// halfway is removed and made anew, so none pile up.
const wchar_t TEMPORARY_SUFFIX[] = L".1.tmp";

// The attributes a replacing file takes over from the file it replaces.
const DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// How long the writes of one process wait in all for other copies of the program to finish
// theirs: a close's six writes together stay well under a second, whoever holds the mutex.
const DWORD LOCK_WAIT_MILLISECONDS = 500;
DWORD lockWaited = 0;  // of that, spent so far

// How often, and how far apart, a rename held off by another program's open is tried again.
const int RENAME_ATTEMPTS = 50;
const DWORD RENAME_PAUSE_MILLISECONDS = 20;

bool WriteAll(HANDLE file, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const size_t rest = size - done;
        const DWORD chunk = rest > 0x10000000 ? 0x10000000 : static_cast<DWORD>(rest);
        DWORD written = 0;
        if (!WriteFile(file, data + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

bool SeekTo(HANDLE file, long long at) {
    LARGE_INTEGER offset;
    offset.QuadPart = at;
    return SetFilePointerEx(file, offset, nullptr, FILE_BEGIN) != 0;
}

// A handle that is a file on a disk, and no folder: a pipe, a console or a device is refused.
bool IsDiskFile(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

long long SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return static_cast<long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
}

// The file a symbolic link or junction at path ends in, so that the link stays a link and its
// target gets the content; path itself where the system cannot say (Windows before Vista, a
// missing file). The call is looked up at run time, as Windows 2000 lacks it.
std::wstring LinkTarget(const std::wstring& path) {
    typedef DWORD(WINAPI * FinalPathName)(HANDLE, LPWSTR, DWORD, DWORD);
    const FinalPathName finalPathName = reinterpret_cast<FinalPathName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    if (!finalPathName) return path;
    File file = {CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return path;
    std::wstring target(32768, L'\0');
    const DWORD length = finalPathName(file.handle, &target[0], static_cast<DWORD>(target.size()), 0);
    if (length == 0 || length >= target.size()) return path;
    target.resize(length);
    return target;
}

// For a file with several names or a folder in which nothing new can be made: the new tail is
// written first, at real clusters, and if that fails the file is cut back to what it was; only
// then are the file's own bytes overwritten and cut to the new length.
bool WriteInPlace(const std::wstring& path, const std::string& bytes, bool existed) {
    const DWORD how = existed ? OPEN_EXISTING : CREATE_NEW;
    File file = {CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, how,
                             FILE_ATTRIBUTE_NORMAL, nullptr)};
    BY_HANDLE_FILE_INFORMATION info;
    if (file.handle == INVALID_HANDLE_VALUE || !IsDiskFile(file.handle, info)) return false;
    const long long oldSize = SizeOf(info);
    if (static_cast<long long>(bytes.size()) > oldSize) {
        const size_t tail = static_cast<size_t>(oldSize);
        if (!SeekTo(file.handle, oldSize) || !WriteAll(file.handle, bytes.data() + tail, bytes.size() - tail) ||
            !FlushFileBuffers(file.handle)) {
            if (SeekTo(file.handle, oldSize)) SetEndOfFile(file.handle);
            return false;
        }
    }
    return SeekTo(file.handle, 0) && WriteAll(file.handle, bytes.data(), bytes.size()) && SetEndOfFile(file.handle) &&
           FlushFileBuffers(file.handle);
}

// Renames the finished temporary file over the file in one step. Another program reading the file
// without letting it be deleted (an editor, a virus scanner) holds the rename off for a moment:
// it is tried again for a second before the write gives up.
bool PutInPlace(const std::wstring& temporary, const std::wstring& target) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == RENAME_ATTEMPTS) {
            return false;
        }
        Sleep(RENAME_PAUSE_MILLISECONDS);
    }
}

// 64-bit FNV-1a, to fold a path of any length into a short name.
unsigned long long Fold(const std::wstring& text) {
    unsigned long long hash = 1469598103934665603ULL;
    for (wchar_t c : text) {
        hash ^= static_cast<unsigned>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

namespace platform {

unsigned long GetPrivateProfileStringA(const char* section, const char* key, const char* fallback, char* buffer,
                                       unsigned long size, const char* file) {
    return profile::GetString(section, key, fallback, buffer, size, file);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    return profile::WriteString(section, key, value, file);
}

bool ReadWholeFile(const char* path, std::string& bytes, bool& missing) {
    bytes.clear();
    missing = false;
    File file = {CreateFileW(Wide(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!IsDiskFile(file.handle, info) || static_cast<unsigned long long>(SizeOf(info)) > MAX_SETTINGS_BYTES) {
        return false;
    }
    bytes.reserve(static_cast<size_t>(SizeOf(info)));
    char chunk[65536];
    DWORD count = 0;
    while (ReadFile(file.handle, chunk, sizeof chunk, &count, nullptr)) {
        if (count == 0) return true;
        bytes.append(chunk, count);
        if (bytes.size() > MAX_SETTINGS_BYTES) return false;  // it grew while it was read
    }
    return false;
}

// The new content goes to a temporary file beside the file the path names, which is then renamed
// over it in one step: a crash, a full disk or a power loss leaves the old file or the new one,
// never neither. The new file takes the old one's attributes before the rename.
bool ReplaceWholeFile(const char* path, const std::string& bytes) {
    const std::wstring target = LinkTarget(Wide(path));
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    DWORD names = 1;
    if (existed) {
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
        // A file this user may not write stays as it is, although its folder would let a new
        // file take its place.
        File probe = {CreateFileW(target.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
        BY_HANDLE_FILE_INFORMATION info;
        if (probe.handle == INVALID_HANDLE_VALUE || !IsDiskFile(probe.handle, info)) return false;
        names = info.nNumberOfLinks;
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    // Every name of a file with several sees the new content only if the file itself changes.
    if (names > 1) return WriteInPlace(target, bytes, existed);

    const std::wstring temporary = target + TEMPORARY_SUFFIX;
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary.c_str());
    bool ok;
    {
        File file = {
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (file.handle == INVALID_HANDLE_VALUE) return WriteInPlace(target, bytes, existed);
        ok = WriteAll(file.handle, bytes.data(), bytes.size()) && FlushFileBuffers(file.handle);
    }
    if (ok && existed) ok = SetFileAttributesW(temporary.c_str(), attributes & KEPT_ATTRIBUTES) != 0;
    ok = ok && PutInPlace(temporary, target);
    if (!ok) {
        SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temporary.c_str());
    }
    return ok;
}

// A mutex of the session named by the file's path: the file is replaced at every write, so
// nothing on the file itself would be seen by a copy that opened the new one. Other users'
// sessions have names of their own; one who holds it in this session delays the writes by the
// wait above at most.
NativeHandle BeginRewrite(const char* path) {
    std::wstring target = LinkTarget(Wide(path));
    if (!target.empty()) CharUpperBuffW(&target[0], static_cast<DWORD>(target.size()));
    const unsigned long long hash = Fold(target);
    wchar_t name[64];
    wsprintfW(name, L"Local\\Lunoxa-ini-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
              static_cast<unsigned long>(hash & 0xffffffffUL));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex) return 0;
    // Past the wait, the write goes ahead unguarded rather than never; an abandoned mutex is owned.
    const DWORD start = GetTickCount();
    const DWORD waited =
        WaitForSingleObject(mutex, lockWaited < LOCK_WAIT_MILLISECONDS ? LOCK_WAIT_MILLISECONDS - lockWaited : 0);
    lockWaited += GetTickCount() - start;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return 0;
    }
    return reinterpret_cast<NativeHandle>(mutex);
}

void EndRewrite(NativeHandle hold) {
    if (!hold) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(hold);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

// No best fit: a character the code page lacks becomes "?", which no file name can hold, so that
// a converted name never names another file than the one the user wrote.
bool ToAnsi(const std::string& text, std::string& ansi, unsigned long& error) {
    ansi.clear();
    if (text.empty()) return true;
    std::wstring wide = Wide(text);
    if (wide.empty()) {
        error = GetLastError();
        return false;
    }
    const int length = static_cast<int>(wide.size());
    int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, "?", nullptr);
    if (size <= 0) {
        error = GetLastError();
        return false;
    }
    ansi.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, &ansi[0], size, "?", nullptr);
    return true;
}

bool FromAnsi(const std::string& ansi, std::string& text, unsigned long& error) {
    text.clear();
    if (ansi.empty()) return true;
    int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (length <= 0) {
        error = GetLastError();
        return false;
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], length);
    text = Utf8(wide.data(), length);
    return true;
}

}  // namespace platform
