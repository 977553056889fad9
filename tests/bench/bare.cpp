// The bare baseline: one plain window of the client size named on the command line (width height),
// painted white, no menu, no picture; it ends when the window is closed. With a third argument
// "split" the left three quarters are painted black, so that a resize shows at a fixed point.
#include <windows.h>

#include <cstdlib>

namespace {

bool split = false;

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            if (split) {
                RECT client = {};
                GetClientRect(window, &client);
                client.right = client.right * 3 / 4;
                FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            }
            EndPaint(window, &ps);
            return 0;
        }
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int width = argc > 2 ? _wtoi(argv[1]) : 131;
    int height = argc > 2 ? _wtoi(argv[2]) : 79;
    split = argc > 3 && lstrcmpW(argv[3], L"split") == 0;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BareProc;
    wc.hInstance = instance;
    wc.style = CS_HREDRAW | CS_VREDRAW;  // the split moves with the width
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = L"LunoxaBenchBare";
    if (!RegisterClassExW(&wc)) return 1;
    // The program's frame style, so that both windows are the same kind.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"bare", style, CW_USEDEFAULT, 0, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
