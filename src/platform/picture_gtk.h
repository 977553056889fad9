// Pictures for the Linux platform files: decoded by GdkPixbuf, held as opaque cairo images.
#ifndef LUNOXA_PICTURE_GTK_H
#define LUNOXA_PICTURE_GTK_H

#include <cairo.h>

#include "platform/platform.h"

// Stretches the picture's part (sx, sy, sw, sh) into (dx, dy, dw, dh) of the target, each target
// pixel taking its nearest source pixel; false without a picture.
bool PaintPicture(cairo_t* target, const platform::Picture* picture, int dx, int dy, int dw, int dh, int sx, int sy,
                  int sw, int sh);

// Releases every picture loaded, when the window is destroyed.
void FreePictures();

#endif
