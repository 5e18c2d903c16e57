// Child processes: what ShellExecuteEx (with its process handle), WaitForSingleObject and
// GetExitCodeProcess gave the library, over posix_spawn and waitpid.
//
// Contract: a program is started by its absolute path (a relative one is refused: nothing is
// searched for on the PATH) with an argument vector, never through a shell, so every argument
// reaches the program as one argv entry, as given. The child gets the process's environment, an
// empty signal mask and the default action for every signal. Wait blocks until the child ends,
// without a time limit. An exit code is 0..255 (Windows passed 32 bits; larger codes cannot pass
// on Linux); a child that died of a signal has none. A host that reaps children itself (SIGCHLD
// ignored, or a handler that waits for any child) takes the status away: Wait then fails.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace ql::port {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // a child started and not waited for is waited for here
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `path` with argv = {path, args...}. False when the path is not absolute or the
    // program cannot be started (missing, not executable, not a program).
    bool Start(const std::string& path, const std::vector<std::string>& args);
    // Waits until the child ends; false when there is no child to wait for.
    bool Wait();
    // The child's exit code once it has ended; false when it died of a signal or was not waited for.
    bool ExitCode(int& code) const;

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    int status_ = 0;
};

}  // namespace ql::port
