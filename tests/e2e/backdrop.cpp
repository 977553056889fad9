// A window of one colour covering the whole screen, for the end-to-end tests and the benchmark.
#include "backdrop.h"

namespace e2e {

namespace {
// Keeps a window alive on a thread of its own, because messages reach the thread that created the
// window. The constructor lends that thread a record on its stack and waits for the event in it;
// the thread creates the window, lowers it, signals and then pumps messages. The destructor ends
// that loop and waits for the thread.
struct BackdropStart {
    Backdrop* self;
    HANDLE ready;
};

DWORD WINAPI BackdropThread(LPVOID param) {
    BackdropStart* start = static_cast<BackdropStart*>(param);
    Backdrop* self = start->self;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(self->colour);
    wc.lpszClassName = L"LunoxaTestBackdrop";
    RegisterClassW(&wc);
    self->window = CreateWindowExW(WS_EX_NOACTIVATE, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0,
                                   GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                   wc.hInstance, nullptr);
    SetWindowPos(self->window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Once this is signalled the constructor may return and its record is gone, so nothing below
    // reads start.
    SetEvent(start->ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    // Frees the class name, so that the next backdrop registers it with its own brush.
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
    DeleteObject(wc.hbrBackground);
    return 0;
}
}  // namespace

Backdrop::Backdrop(COLORREF c) : colour(c) {
    BackdropStart start = {this, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    thread = CreateThread(nullptr, 0, BackdropThread, &start, 0, nullptr);
    WaitForSingleObject(start.ready, 5000);
    CloseHandle(start.ready);
    Sleep(300);
}

Backdrop::~Backdrop() {
    // DefWindowProcW destroys the window on WM_CLOSE but posts no quit message, hence the separate
    // WM_QUIT.
    PostMessageW(window, WM_CLOSE, 0, 0);
    PostThreadMessageW(GetThreadId(thread), WM_QUIT, 0, 0);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
}

}  // namespace e2e
