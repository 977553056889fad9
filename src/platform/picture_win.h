// Pictures on Windows: decoding a file into one 32-bit DIB section, and stretch-painting it.
#ifndef LUNOXA_PICTURE_WIN_H
#define LUNOXA_PICTURE_WIN_H

#include <windows.h>

#include "platform/platform.h"

// Paints the source rectangle of picture, scaled, into the destination rectangle of target;
// false when there is no picture or painting fails.
bool PaintPicture(HDC target, const platform::Picture* picture, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                  int sh);

// Releases every picture loaded; the window calls it when it is destroyed.
void FreePictures();

#endif
