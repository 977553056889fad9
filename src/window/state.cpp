// The opening and closing sequences: what the window restores when it opens and stores when it closes.
#include "app/version.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "window/form1.h"
#include "window/numbers.h"

namespace {

bool IsSet(const SettingKey& key) { return !ReadIni(key).empty(); }

// A stored geometry value is applied at once; one that is absent or no whole number of twips
// leaves the window as it is.
void RestoreProperty(const SettingKey& key, void (*apply)(double)) {
    if (!IsSet(key)) return;
    int twips = 0;
    if (ReadTwips(ReadIni(key), platform::DecimalSeparator(), twips)) apply(twips);
}

void StoreProperty(const SettingKey& key, double twips) {
    WriteIni(key, FormatTwips(twips, platform::DecimalSeparator()));
}

}  // namespace

void OpeningSequence() {
    platform::SetCaption(CaptionText(AppVersion.major, AppVersion.minor));
    platform::SetBackColor(COLOUR_WHITE);
    const std::string name = ReadIni(KEY_FILENAME);
    RestoreProperty(KEY_TOP, platform::SetTop);
    RestoreProperty(KEY_LEFT, platform::SetLeft);
    RestoreProperty(KEY_WIDTH, platform::SetWidth);
    RestoreProperty(KEY_HEIGHT, platform::SetHeight);
    LoadPic1(name);
    if (IsSet(KEY_HALF))
        M_HALF_Click();
    else
        M_ALL_Click();
    if (IsSet(KEY_FRONT)) M_FRONT_Click();
    Form1_Resize();
}

void ClosingSequence() {
    const platform::Geometry frame = platform::GetGeometry();
    StoreProperty(KEY_TOP, frame.top);
    StoreProperty(KEY_LEFT, frame.left);
    StoreProperty(KEY_WIDTH, frame.width);
    StoreProperty(KEY_HEIGHT, frame.height);
    WriteIni(KEY_HALF, platform::IsChecked(M_HALF) ? VALUE_ON : "");
    WriteIni(KEY_FRONT, platform::IsChecked(M_FRONT) ? VALUE_ON : "");
}
