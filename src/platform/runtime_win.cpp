// The C++ runtime's failure paths for the Windows program: memory allocation and the standard
// library's error reports, handled here so that the runtime's exception machinery is not linked.
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/runtime_win.h"

namespace {

wchar_t failureTitle[64];

// The program cannot go on without memory. It says so in the system's words, under its own
// title, and ends; the message is built on the stack because the heap has just failed.
[[noreturn]] void OutOfMemory() {
    wchar_t text[512];
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_NOT_ENOUGH_MEMORY, 0,
                       text, 512, nullptr) == 0)
        text[0] = L'\0';
    MessageBoxW(nullptr, text, failureTitle, MB_ICONEXCLAMATION | MB_TASKMODAL);
    ExitProcess(ERROR_NOT_ENOUGH_MEMORY);
}

// Every allocation, even of no bytes, gives a distinct block.
void* TryAllocate(std::size_t size) { return std::malloc(size ? size : 1); }

void* Allocate(std::size_t size) {
    void* block = TryAllocate(size);
    if (!block) OutOfMemory();
    return block;
}

}  // namespace

void SetFailureTitle(const std::wstring& title) {
    size_t length = title.size() < 63 ? title.size() : 63;
    title.copy(failureTitle, length);
    failureTitle[length] = L'\0';
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TryAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TryAllocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

// The library reports a too-long string or an index out of range, both faults of the program
// itself, through these; the default ones throw. Ending at once is what an uncaught exception
// would do, and the program never shows anything on a console.
#if defined(__GLIBCXX__)
namespace std {
void __throw_bad_alloc() { OutOfMemory(); }
void __throw_bad_array_new_length() { OutOfMemory(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
}  // namespace std
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
#endif
