// The picture window Form1: its menu items, its picture holder and the routines its events run.
#ifndef LUNOXA_FORM1_H
#define LUNOXA_FORM1_H

#include <string>

#include "platform/platform.h"

// The menu's items, in the order the context menu shows them.
enum MenuItemId { M_ALL = 1, M_HALF, M_SEP1, M_FRONT, M_SEP2, M_END };

// Initial and opening colours of the client area, 0x00BBGGRR.
constexpr unsigned COLOUR_LIGHT_GREY = 0x00C0C0C0;
constexpr unsigned COLOUR_WHITE = 0x00FFFFFF;

// The initial client area, in twips.
constexpr double CLIENT_WIDTH_TWIPS = 1965;
constexpr double CLIENT_HEIGHT_TWIPS = 1185;

// Pic1: the invisible holder of the one decoded picture and its size in pixels.
struct PictureHolder {
    const platform::Picture* picture = nullptr;
    int width = 0;
    int height = 0;
};
extern PictureHolder Pic1;

// Loads the picture file into Pic1; a failure leaves Pic1 empty.
void LoadPic1(const std::string& name);
void RedrawPicture();

// The caption for a version: the base text, "Ver", the major version, "." and two or more minor digits.
std::string CaptionText(int major, int minor);

// The menu commands.
void M_ALL_Click();
void M_HALF_Click();
void M_FRONT_Click();

void OpeningSequence();
void ClosingSequence();

#endif
