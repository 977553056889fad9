// The bare baseline: one plain window of the client size named on the command line (width height),
// no menu; it ends when the window is closed. With no third argument it is painted white. With
// "stretch FILE" it shows the picture FILE, decoded at start, as the least a double-buffered
// window must do on each resize: one nearest-neighbour StretchBlt into a memory bitmap of the
// client size and one BitBlt to the window. With "blit FILE" only the BitBlt is left: the picture
// is stretched once for each client size. Either mode keeps a memory bitmap for each of the last
// two client sizes, so that no resize between them allocates. Both make the window layered and
// opaque, the kind of window the program is when it shows a picture at rate 100.
#include <windows.h>

#include <cstdlib>

#include "wic_decode.h"

namespace {

enum class Mode { White, Stretch, Blit };
Mode mode = Mode::White;
bench::Decoded picture;
HDC pictureDc = nullptr;

// A stretched copy of the picture at one client size.
struct Frame {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    int width = 0, height = 0;
};
Frame frames[2];  // the last two client sizes
int current = -1;

void Release(Frame& frame) {
    if (!frame.dc) return;
    DeleteDC(frame.dc);
    DeleteObject(frame.bitmap);
    frame = Frame();
}

void Allocate(Frame& frame, int width, int height) {
    HDC screen = GetDC(nullptr);
    frame.dc = CreateCompatibleDC(screen);
    frame.bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    SelectObject(frame.dc, frame.bitmap);
    SetStretchBltMode(frame.dc, COLORONCOLOR);
    frame.width = width;
    frame.height = height;
}

void Stretch(Frame& frame) {
    StretchBlt(frame.dc, 0, 0, frame.width, frame.height, pictureDc, 0, 0, picture.width, picture.height, SRCCOPY);
}

void Resized(HWND window, int width, int height) {
    if (width <= 0 || height <= 0) return;
    int found = -1;
    for (int i = 0; i < 2; ++i)
        if (frames[i].width == width && frames[i].height == height) found = i;
    if (found < 0) {
        found = current == 0 ? 1 : 0;
        Release(frames[found]);
        Allocate(frames[found], width, height);
        Stretch(frames[found]);
    } else if (mode == Mode::Stretch) {
        Stretch(frames[found]);
    }
    current = found;
    InvalidateRect(window, nullptr, FALSE);
}

void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (current >= 0) {
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, frames[current].dc, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    } else {
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    EndPaint(window, &ps);
}

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: Paint(window); return 0;
        case WM_SIZE:
            if (pictureDc) Resized(window, LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int width = argc > 2 ? _wtoi(argv[1]) : 131;
    int height = argc > 2 ? _wtoi(argv[2]) : 79;
    if (argc > 4 && lstrcmpW(argv[3], L"stretch") == 0) mode = Mode::Stretch;
    if (argc > 4 && lstrcmpW(argv[3], L"blit") == 0) mode = Mode::Blit;
    if (mode == Mode::Stretch || mode == Mode::Blit) {
        if (FAILED(CoInitialize(nullptr)) || !bench::DecodeFile(argv[4], picture)) return 1;
        pictureDc = CreateCompatibleDC(nullptr);
        SelectObject(pictureDc, picture.bitmap);
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BareProc;
    wc.hInstance = instance;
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
    if (pictureDc) {
        SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | WS_EX_LAYERED);
        SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
