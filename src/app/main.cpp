// Lunoxa shows one picture in a see-through window.
//
// The platform starts the process in Main, below. Main fixes the settings file's path in the folder
// the platform names (the executable's on Windows; on Linux the user's configuration folder unless
// a settings file lies beside the program), refuses to run beside another copy, and loads the
// window Form1 (window/form1.cpp).
// Loading runs the window's opening sequence while it is still hidden; then it is shown and Main
// returns. From then on the program only answers the window's events: resizing redraws the
// picture, a right-button press opens the context menu. Closing runs the closing sequence, which
// stores the window's state in the settings file; with no window left, the process ends.
#include "app/app.h"

#include "app/version.h"
#include "platform/platform.h"
#include "resources/texts.h"

std::string IniPath;

std::string MakeIniPath(const std::string& folder) {
    const std::string file = std::string(AppTitle) + ".ini";
    const char separator = platform::PathSeparator();
    if (!folder.empty() && folder.back() == separator) return folder + file;
    return folder + separator + file;
}

void Main() {
    platform::SetAppTitle(AppTitle);
    IniPath = MakeIniPath(platform::ExeFolder());
    if (platform::PreviousInstance()) {
        platform::ShowMessage(TEXT_ALREADY_RUNNING, TEXT_ALREADY_RUNNING_CAPTION, MB_ICONINFORMATION);
        return;
    }
    platform::LoadForm();
    platform::ShowForm();
}
