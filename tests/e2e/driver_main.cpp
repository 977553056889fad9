// Entry of the Windows-side test driver: GoogleTest over the end-to-end suites.
#include <gtest/gtest.h>

#include <cstdio>

#include "harness.h"

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (e2e::WorkFolder().empty()) {
        std::fprintf(stderr, "LUNOXA_WORK must name the folder for the cases\n");
        return 2;
    }
    int failed = RUN_ALL_TESTS();
    // A filter that matches nothing must not pass for a suite that ran.
    if (testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "no test matched the filter\n");
        return 3;
    }
    return failed;
}
