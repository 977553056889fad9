// The picture: loading it once into Pic1, and RedrawPicture, which stretches it over the whole
// client area after every change of size.
#include "platform/platform.h"
#include "window/form1.h"

PictureHolder Pic1;

void LoadPic1(const std::string& name) {
    Pic1.picture = platform::LoadPicture(name);
    platform::GetPictureSize(Pic1.picture, Pic1.width, Pic1.height);
}

void RedrawPicture() {
    platform::SetBackBuffer(false);
    platform::Clear();
    platform::SetBackBuffer(true);
    int width = 0, height = 0;
    platform::GetClientSize(width, height);
    platform::StretchPaint(Pic1.picture, 0, 0, width, height, 0, 0, Pic1.width, Pic1.height);
}

void Form1_Resize() { RedrawPicture(); }
