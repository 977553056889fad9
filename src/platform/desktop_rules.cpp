// The window managers' table: what the program does under each, as measured there, and the one
// routine that turns the manager of the moment and the compositor's presence into choices.
#include "platform/desktop_rules.h"

#include <cstring>

// KWin drops the frame of a shaped window, xfwm4 draws its shadow through a shaped window's holes and
// mutter resizes a shaped window's frame from its top edge only: where their compositors run the
// holes are transparent pixels. Under the light managers a separate compositor with shadows
// (xcompmgr -c, picom) draws the frame's shadow through a shaped window's holes, and none beneath a
// frame with an alpha channel: there too the holes are transparent pixels once a compositor runs.
// IceWM's and fluxbox's frames, as mutter's, take no input shape from the client; openbox's takes it
// without its title bar and handle: the program cuts the holes into the frame's input shape itself,
// under openbox again after each of its copies. xcompmgr -c may keep a shadow beneath openbox's new
// frame, which it took for opaque before the frame was mapped, until it reads the frame's opacity
// anew. marco's compositor takes a new bounding shape only when the frame is next configured, which
// amid a held corner drag leaves the old shape's outline on the screen, and draws its shadow through
// the holes: there too the holes are transparent pixels, and marco's frame takes no input shape
// either.
// IceWM does not carry the client's opacity over to its frame, and fluxbox sets its frame opaque once
// the window is mapped, which a separate compositor (xcompmgr) reads. marco reads the opacity only
// once the window is mapped; mutter under Wayland may show the window only after its first frames.
// KWin never answers the request for the frame's extents, and fluxbox lists it without answering.
// Any other manager gets every precaution that costs nothing where it is not needed.
const DesktopRule DESKTOP_RULES[] = {
    {.manager = "KWin", .alphaHoles = true},
    {.manager = "Xfwm4", .alphaHoles = true, .awaitFrameExtents = true},
    {.manager = "Mutter",
     .alphaHoles = true, .frameInputShape = true, .opacityWhenShown = true, .awaitFrameExtents = true},
    {.manager = "GNOME Shell",
     .alphaHoles = true, .frameInputShape = true, .opacityWhenShown = true, .awaitFrameExtents = true},
    {.manager = "Metacity (Marco)",
     .alphaHoles = true, .frameInputShape = true, .opacityAtMap = true, .awaitFrameExtents = true},
    {.manager = "Openbox",
     .alphaHoles = true, .frameInputShape = true, .renewFrameOpacity = true, .awaitFrameExtents = true},
    {.manager = "IceWM",
     .alphaHoles = true, .frameInputShape = true, .opacityOnFrame = true, .awaitFrameExtents = true},
    {.manager = "Fluxbox", .alphaHoles = true, .frameInputShape = true, .opacityOnFrame = true},
    {.manager = nullptr,  // any other
     .opacityOnFrame = true, .opacityAtMap = true, .opacityWhenShown = true, .awaitFrameExtents = true},
};
const std::size_t DESKTOP_RULE_COUNT = sizeof DESKTOP_RULES / sizeof DESKTOP_RULES[0];

namespace {

// The name as announced, or followed by the manager's version ("IceWM 3.3.1 (Linux/x86_64)").
bool Names(const char* announced, const char* manager) {
    const std::size_t length = std::strlen(manager);
    return std::strncmp(announced, manager, length) == 0 && (announced[length] == '\0' || announced[length] == ' ');
}

}  // namespace

const DesktopRule& DesktopRuleOf(const char* manager) {
    for (std::size_t i = 0; i + 1 < DESKTOP_RULE_COUNT; ++i)
        if (manager && Names(manager, DESKTOP_RULES[i].manager)) return DESKTOP_RULES[i];
    return DESKTOP_RULES[DESKTOP_RULE_COUNT - 1];
}

// The alpha channel is had only where a compositor runs: without one the X server composites a
// window with an alpha channel itself beneath its parent's frame, which makes a ragged shape's every
// change many times slower. A compositor starting or ending makes the window anew (desktop_x11.cpp);
// a change of mode does not, though a half-transparent window has no holes: a window made anew
// leaves the screen and comes back (mutter fades it out and in), and under mutter a
// half-transparent window starts no later for the channel.
DesktopChoices ChooseDesktop(const char* manager, bool composited) {
    const DesktopRule& rule = DesktopRuleOf(manager);
    DesktopChoices choices = {};
    choices.alphaHoles = rule.alphaHoles && composited;
    choices.argbVisual = choices.alphaHoles;
    choices.frameInputShape = rule.frameInputShape;
    choices.opacityOnFrame = rule.opacityOnFrame;
    choices.opacityAtMap = rule.opacityAtMap;
    choices.opacityWhenShown = rule.opacityWhenShown;
    choices.renewFrameOpacity = rule.renewFrameOpacity && choices.alphaHoles;
    choices.awaitFrameExtents = rule.awaitFrameExtents;
    return choices;
}
