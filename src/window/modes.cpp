// The two transparency modes: white pixels see-through, or the whole window at one opacity.
#include "platform/platform.h"
#include "settings/settings.h"
#include "window/form1.h"
#include "window/numbers.h"

void M_ALL_Click() {
    platform::SetChecked(M_ALL, true);
    platform::SetChecked(M_HALF, false);
    // Exactly the layered style: any other extended bits are dropped. Topmost is not among them;
    // only SetWindowPos changes it.
    platform::SetWindowLongA(platform::WindowHandle(), GWL_EXSTYLE, WS_EX_LAYERED);
    platform::SetLayeredWindowAttributes(platform::WindowHandle(), COLOUR_WHITE, 0, LWA_COLORKEY);
}

void M_HALF_Click() {
    platform::SetChecked(M_HALF, true);
    platform::SetChecked(M_ALL, false);
    long style = platform::GetWindowLongA(platform::WindowHandle(), GWL_EXSTYLE);
    platform::SetWindowLongA(platform::WindowHandle(), GWL_EXSTYLE, style | WS_EX_LAYERED);
    // Read anew each time, so that a rate edited while the program runs takes effect.
    unsigned alpha = AlphaForRate(RateValue(ReadIni(KEY_RATE)));
    platform::SetLayeredWindowAttributes(platform::WindowHandle(), 0, alpha, LWA_ALPHA);
}
