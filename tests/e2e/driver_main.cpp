// Entry of the Windows-side test driver: GoogleTest over the end-to-end suites.
#include <gtest/gtest.h>

#include "harness.h"

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (e2e::WorkFolder().empty()) {
        std::fprintf(stderr, "LUNOXA_WORK must name the folder for the cases\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
