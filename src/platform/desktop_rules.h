// What the Linux program does differently under each X window manager: one row of plain data per
// manager, by the name it announces, and the one routine that turns it into the choices read elsewhere.
#ifndef LUNOXA_DESKTOP_RULES_H
#define LUNOXA_DESKTOP_RULES_H

#include <cstddef>

// One window manager's needs, as measured under it; a choice a row does not name is off.
struct DesktopRule {
    // The name it announces (_NET_WM_NAME of its check window); nullptr: any other.
    const char* manager = nullptr;
    // Holes as transparent pixels of a window with an alpha channel, where a compositor runs; else
    // holes in the window's bounding shape.
    bool alphaHoles = false;
    // Its frame takes no input shape from the client, or takes it without the frame's own parts: the
    // program cuts the holes into the frame's.
    bool frameInputShape = false;
    // It neither copies the client's opacity to its frame nor leaves the frame's alone: the program
    // sets it there and puts it back when it changes.
    bool opacityOnFrame = false;
    // It reads the opacity only once the window is mapped: set again then.
    bool opacityAtMap = false;
    // It may miss an opacity set before the window's first frames (Wayland).
    bool opacityWhenShown = false;
    // A separate compositor may take its frame, made before it is mapped, for opaque and keep a shadow
    // for it beneath the holes until the frame's size or opacity changes (xcompmgr -c under openbox):
    // the frame's opacity is written again once the window is shown.
    bool renewFrameOpacity = false;
    // It answers _NET_REQUEST_FRAME_EXTENTS: the answer is awaited before the stored frame is applied.
    bool awaitFrameExtents = false;
};

// The choices every Linux platform file reads, for the window manager and compositor of the moment.
struct DesktopChoices {
    bool argbVisual;  // the window is made with an alpha channel, so that holes can become transparent
    bool alphaHoles;  // holes are transparent pixels now: an alpha channel and a compositor
    bool frameInputShape;
    bool opacityOnFrame;
    bool opacityAtMap;
    bool opacityWhenShown;
    bool renewFrameOpacity;  // only with alpha holes
    bool awaitFrameExtents;
};

extern const DesktopRule DESKTOP_RULES[];
extern const std::size_t DESKTOP_RULE_COUNT;

// The row of the manager named (the last row, any other, for an unknown name or none), as choices
// while a compositor runs or not.
const DesktopRule& DesktopRuleOf(const char* manager);
DesktopChoices ChooseDesktop(const char* manager, bool composited);

#endif
