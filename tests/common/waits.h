// How both end-to-end harnesses, under Wine and on X11 desktops, wait for what a user would see:
// a state holds once it is seen in IN_A_ROW polls in a row, within one of these named timeouts.
#ifndef LUNOXA_TESTS_WAITS_H
#define LUNOXA_TESTS_WAITS_H

#include <chrono>

namespace waits {

using Ms = std::chrono::milliseconds;

constexpr int IN_A_ROW = 3;
// A window shows, a state settles after a start or a change: what WaitUntil waits unless told.
constexpr Ms SHOWS{20000};
// One input's effect: a click reaches the window beneath, a menu opens or closes.
constexpr Ms REACTS{5000};
// A program ends after it was asked to (a close, a signal, its X server gone): what Exited waits.
constexpr Ms EXITS{20000};
// A program given time for what it cannot be asked about, such as a window manager reading one
// step of a drag: the length of a Pause.
constexpr Ms STEP{100};
// The steps of a quicker hand's drag, which the desktops' corner drag tries where its row asks.
constexpr Ms QUICK_STEP{60};

}  // namespace waits

#endif
