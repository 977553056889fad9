// The harness's waiting, as both end-to-end harnesses wait (tests/common/waits.h), and the names of
// the run's folder and of the test running.
#include "harness.h"

#include <chrono>
#include <thread>

namespace lx {

// The condition has to hold in consecutive polls, so a state that only flickers past does not
// count. With a zero timeout it is never asked and the result is false.
bool Holds(const std::function<bool()>& condition, waits::Ms timeout, Display* a, Display* b) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    int inRow = 0;
    while (std::chrono::steady_clock::now() < end) {
        // The round trip makes the server handle the requests sent so far before the condition
        // looks.
        if (a) XSync(a, False);
        if (b && b != a) XSync(b, False);
        // One failed poll starts the count again from 0.
        inRow = condition() ? inRow + 1 : 0;
        if (inRow >= waits::IN_A_ROW) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& condition, waits::Ms timeout) {
    return Holds(condition, timeout, Dpy(), Screen());
}

void Pause(waits::Ms length) {
    if (Dpy()) XSync(Dpy(), False);
    if (Screen() && Screen() != Dpy()) XSync(Screen(), False);
    std::this_thread::sleep_for(length);
}

std::string TestName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "run";
    // Parameterised tests have slashes in their names, which would read as folders in a path:
    // "Rows/Suite.Case/0" becomes "Rows_Suite.Case_0".
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

}  // namespace lx
