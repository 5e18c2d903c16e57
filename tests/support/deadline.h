// Running a step that must not block: the step runs in a child process that an alarm ends, so a
// call that waits forever fails the test instead of holding the suite.
#pragma once

#include <functional>

namespace qltest {

// Runs `step` in a forked child and answers its value (0 to 125), or -1 when the child did not
// end within `seconds` (it is then killed) or died of a signal.
int RunWithin(int seconds, const std::function<int()>& step);

}  // namespace qltest
