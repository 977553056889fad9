// Form1's definition and event handlers: its initial look, the context menu and closing.
#include "window/form1.h"

#include <cstdio>

#include "platform/platform.h"
#include "resources/texts.h"

std::string CaptionText(int major, int minor) {
    // Room for the base text and two numbers of any size.
    char text[sizeof TEXT_CAPTION_BASE + 32];
    // The base text is joined to the format when compiling, so a "%" in it would be read as a
    // conversion. "%02d" pads but never cuts: 1 and 5 give "Ver1.05", 1 and 123 give "Ver1.123".
    std::snprintf(text, sizeof text, TEXT_CAPTION_BASE " Ver%d.%02d", major, minor);
    return text;
}

// The caption and back colour set here last only until OpeningSequence sets its own.
void Form1_Initialize() {
    platform::SetClientSize(CLIENT_WIDTH_TWIPS, CLIENT_HEIGHT_TWIPS);
    platform::SetCaption(TEXT_CAPTION_INITIAL);
    platform::SetBackColor(COLOUR_LIGHT_GREY);
    platform::AddMenuItem(M_ALL, TEXT_MENU_ALL, true);
    platform::AddMenuItem(M_HALF, TEXT_MENU_HALF, true);
    platform::AddMenuItem(M_SEP1, platform::MENU_SEPARATOR, false);
    platform::AddMenuItem(M_FRONT, TEXT_MENU_FRONT, true);
    platform::AddMenuItem(M_SEP2, platform::MENU_SEPARATOR, false);
    platform::AddMenuItem(M_END, TEXT_MENU_END, false);
}

void Form1_Load() { OpeningSequence(); }

void Form1_Unload() { ClosingSequence(); }

void Form1_MouseDown(int button) {
    if (button == BUTTON_RIGHT) platform::PopupMenu();
}

void Form1_MenuClick(int id) {
    switch (id) {
        case M_ALL: M_ALL_Click(); break;
        case M_HALF: M_HALF_Click(); break;
        case M_FRONT: M_FRONT_Click(); break;
        case M_END: platform::UnloadForm(); break;
        // The separators share the enum with the commands but run nothing, so their ids end here
        // like any unknown one.
        default: break;
    }
}
