// Always on top: moves the window into the topmost band or out of it, keeping its place and size.
#include <cmath>

#include "platform/platform.h"
#include "window/form1.h"

namespace {
int Pixels(double twips, double twipsPerPixel) { return static_cast<int>(std::nearbyint(twips / twipsPerPixel)); }
}  // namespace

void M_FRONT_Click() {
    const bool on = !platform::IsChecked(M_FRONT);
    platform::SetChecked(M_FRONT, on);
    // The screen's own twips per pixel: a fixed 15 would move and shrink the window at every
    // setting but 96 dots per inch.
    const platform::Geometry frame = platform::GetGeometry();
    const double tx = platform::TwipsPerPixelX(), ty = platform::TwipsPerPixelY();
    platform::SetWindowPos(platform::WindowHandle(), on ? HWND_TOPMOST : HWND_NOTOPMOST, Pixels(frame.left, tx),
                           Pixels(frame.top, ty), Pixels(frame.width, tx), Pixels(frame.height, ty),
                           SWP_NOACTIVATE | SWP_SHOWWINDOW);
}
