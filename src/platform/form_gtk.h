// The Linux window's shared state, one part per concern, each written by one file alone and read by
// the others through a const reference, and the routines the platform files call in one another.
// Places and sizes are in device pixels, the X server's; GTK counts logical pixels, the window scale
// (GDK_SCALE) times fewer.
#ifndef LUNOXA_FORM_GTK_H
#define LUNOXA_FORM_GTK_H

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "platform/desktop_rules.h"

// The window and its life, and the extended style and colour key the user32 calls set
// (written by platform_gtk.cpp).
struct FormState {
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    bool events = false;    // the window's events are delivered to the program
    bool unloaded = false;  // the unload event has run
    bool mapped = false;    // the window is on the screen, framed by the window manager if one runs
    bool connectionLost = false;  // the X server is gone: no further call to it
    bool opened = false;          // the opening sequence has run: the frame and modes are the window's own
    long exStyle = 0;
    bool keyed = false;  // pixels of the key colour are holes in the window
    std::uint32_t key = 0x00FFFFFF;
};
extern const FormState& form;

// The window manager's choices for the manager and compositor of the moment, and whether the window
// has an alpha channel (written by desktop_x11.cpp).
struct DesktopState {
    DesktopChoices choices = ChooseDesktop(nullptr, false);
    bool argb = false;
};
extern const DesktopState& desktop;

// The window manager's frame window, watched for its opacity, shape and size (written by frame_x11.cpp).
struct FrameState {
    Window window = 0;
    bool sought = false;  // looked for since the window was mapped (TrackFrameWindow)
};
extern const FrameState& frame;

// The back buffer the window is drawn from (written by buffer_gtk.cpp).
struct BufferState {
    cairo_surface_t* buffer = nullptr;
    int clientWidth = 1;  // the client area's size as last set or reported
    int clientHeight = 1;
    bool clearPending = false;  // the buffer is to be filled with the back colour before use
};
extern const BufferState& buffer;

// platform_gtk.cpp: the window's scale and X window, a window's property of 32-bit items, and making
// the X window anew.
int Scale();
int ToLogical(int pixels);
Display* XDisplayOf();
Window XWindowOf();
bool ReadCardinals(Window window, Atom property, unsigned long* values, long count);
void RemakeWindow();

// desktop_x11.cpp: the choices read at load and again when the desktop changes.
void ChooseDesktopAtLoad();
void ChooseVisual();
void DesktopChanged();
void DesktopDestroyed();
bool AlphaKey();

// frame_x11.cpp: a window's area in its parent, the frame's widths, place and size. X keeps places
// and sizes in 16 bits: a place beyond them would wrap around to the screen's other side, so every
// one asked for lies within.
constexpr int X_LEAST = -32768;
constexpr int X_MOST = 32767;
bool WindowArea(Window window, XRectangle& area);
bool AskFrameExtents();
void AwaitFrameExtents();
void Frame(int& x, int& y, int& width, int& height);
void FramePlace(int& x, int& y);
void MoveFrame(int x, int y);
void SizeFrame(int width, int height);
void FrameMapped();
void FramePropertyChanged(Atom atom);
void FrameConfigured(const GdkEventConfigure* event);
void FrameReparented(const XEvent* event);
void TrackFrameWindow();
void FrameRemade();

// buffer_gtk.cpp: the back buffer and drawing.
void FillBuffer();
void FreeBuffer();
void ClientResized(int width, int height);
void DrawClient(cairo_t* cr);
void Repaint();
std::uint32_t BufferKey();

// shape_x11.cpp: the holes as shapes.
void ShapeLater();
void ShapeFrameEvent(const XEvent* event);
void ShapesRemade();
void ShapesDestroyed();

// opacity_x11.cpp: the opacity on the window and its frame.
void ApplyOpacity(double opacity);
void OpacityMapped();
void OpacityOnFrame();
void OpacityWhenShown();
void RenewFrameOpacity();
void OpacityRemade();
void OpacityFrameEvent(const XEvent* event);
void OpacityDestroyed();

// menu_gtk.cpp: the context menu's widgets.
void MenuDestroyed();

// identity_x11.cpp: the caption and the icon, set again on an X window made anew.
void SetWindowCaption(const std::string& text);
void NameWindow();

// system_gtk.cpp: the title of message boxes without a caption of their own, the signals that
// close the window, and the one-copy lock let go once the window has gone.
const std::string& AppTitle();
void CatchSignals();
void ReleaseOneCopyLock();

#endif
