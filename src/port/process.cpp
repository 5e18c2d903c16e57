/*
 * Runs one child per object: Start spawns it, Wait collects its status once, and ExitCode decodes
 * that status. pid_ stays set after a successful Wait, so ExitCode keeps answering and a second
 * Start is refused.
 */
#include "port/process.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace ql::port {

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !waited_) Wait();
}

bool ChildProcess::Start(const std::string& path, const std::vector<std::string>& args) {
    if (pid_ > 0 || path.empty() || path.front() != '/') return false;
    // The entries borrow the strings' buffers, which outlive the spawn call; the null ends the
    // vector.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A blocked or ignored signal would otherwise be inherited through exec.
    bool ok = posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
              posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t pid = -1;
    ok = ok && posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attr);
    if (!ok) return false;
    pid_ = pid;
    waited_ = false;
    return true;
}

bool ChildProcess::Wait() {
    if (pid_ <= 0) return false;
    if (waited_) return true;
    int status = 0;
    pid_t r;
    // A signal handler in the host can interrupt the wait, which is then resumed.
    do {
        r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    waited_ = true;  // a child that cannot be waited for is not waited for again
    if (r != pid_) {
        // Without a status there is nothing to report, so the object returns to having no child.
        pid_ = -1;
        return false;
    }
    status_ = status;
    return true;
}

bool ChildProcess::ExitCode(int& code) const {
    if (pid_ <= 0 || !waited_ || !WIFEXITED(status_)) return false;
    code = WEXITSTATUS(status_);
    return true;
}

}  // namespace ql::port
