// The opening and closing sequences: what the window restores when it opens and stores when it closes.
#include "app/version.h"
#include "platform/platform.h"
#include "window/form1.h"

void OpeningSequence() {
    platform::SetCaption(CaptionText(AppVersion.major, AppVersion.minor));
    platform::SetBackColor(COLOUR_WHITE);
}

void ClosingSequence() {}
