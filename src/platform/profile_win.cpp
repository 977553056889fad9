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

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t rest = bytes.size() - done;
        const DWORD chunk = rest > 0x10000000 ? 0x10000000 : static_cast<DWORD>(rest);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// For a folder in which nothing new can be made: the file's own bytes are overwritten, then cut
// to the new length.
bool WriteInPlace(const std::wstring& path, const std::string& bytes, bool existed) {
    const DWORD how = existed ? OPEN_EXISTING : CREATE_NEW;
    File file = {CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr)};
    return file.handle != INVALID_HANDLE_VALUE && WriteAll(file.handle, bytes) && SetEndOfFile(file.handle) &&
           FlushFileBuffers(file.handle);
}

// A new, empty file in the same folder as path, named after it, opened for writing; an invalid
// handle when none can be made there.
HANDLE NewFileBeside(const std::wstring& path, std::wstring& name) {
    for (unsigned number = 1; number <= 100; ++number) {
        wchar_t suffix[32];
        wsprintfW(suffix, L".%u.tmp", number);
        name = path + suffix;
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                        nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Puts the finished temporary file in the place of path. ReplaceFileW keeps the old file's
// attributes and permissions; when it has already moved the old file aside but could not move
// the new one in, the new one is moved in by name.
bool PutInPlace(const wchar_t* temporary, const std::wstring& path, bool existed) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (!existed) return MoveFileExW(temporary, path.c_str(), flags) != 0;
    if (ReplaceFileW(path.c_str(), temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) return true;
    return GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
           MoveFileExW(temporary, path.c_str(), flags | MOVEFILE_REPLACE_EXISTING) != 0;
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
    char chunk[65536];
    DWORD count = 0;
    while (ReadFile(file.handle, chunk, sizeof chunk, &count, nullptr)) {
        if (count == 0) return true;
        bytes.append(chunk, count);
    }
    return false;
}

// The new content goes to a temporary file in the same folder, which then takes the old file's
// place in one step: a crash, a full disk or a power loss leaves the old file or the new one.
bool ReplaceWholeFile(const char* path, const std::string& bytes) {
    const std::wstring target = Wide(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (existed) {
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
        // A file this user may not write stays as it is, although its folder would let a new
        // file take its place.
        File probe = {CreateFileW(target.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (probe.handle == INVALID_HANDLE_VALUE) return false;
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return false;
    }

    std::wstring temporary;
    bool ok;
    {
        File file = {NewFileBeside(target, temporary)};
        if (file.handle == INVALID_HANDLE_VALUE) return WriteInPlace(target, bytes, existed);
        ok = WriteAll(file.handle, bytes) && FlushFileBuffers(file.handle);
    }
    ok = ok && PutInPlace(temporary.c_str(), target, existed);
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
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
