/*
 * Forks a child for the step, lets SIGALRM end it there if it overruns, and maps the exit status
 * to the answer.
 */
#include "support/deadline.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace qltest {

int RunWithin(int seconds, const std::function<int()>& step) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::alarm(static_cast<unsigned>(seconds));
        // A step that throws ends with 126, just outside the range of its own values.
        int value = 126;
        try {
            value = step();
        } catch (...) {
        }
        ::_exit(value);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qltest
