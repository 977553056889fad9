// The desktops' rows, kept in desktops.def so that CMake reads the same list.
#include "desktops.h"

namespace lx {

const std::vector<Desktop>& Desktops() {
    static const std::vector<Desktop> rows = {
#include "desktops.def"
    };
    return rows;
}

const Desktop* DesktopNamed(const std::string& name) {
    for (const Desktop& row : Desktops())
        if (name == row.name) return &row;
    return nullptr;
}

}  // namespace lx
