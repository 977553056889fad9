// A window of one colour covering the whole screen, for the end-to-end tests and the benchmark.
#ifndef LUNOXA_E2E_BACKDROP_H
#define LUNOXA_E2E_BACKDROP_H

#include <windows.h>

namespace e2e {

// A window of one colour covering the whole screen, below the program's, so that what shows
// through see-through pixels is known and an unpainted window never shows the colour waited for.
// It lives on a thread of its own until destroyed.
struct Backdrop {
    explicit Backdrop(COLORREF colour);
    ~Backdrop();
    HWND window = nullptr;
    HANDLE thread = nullptr;
    COLORREF colour;
};

}  // namespace e2e

#endif
