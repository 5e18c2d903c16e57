/*
 * Appends a diagnostic text to the sink that the setting names, adding a newline only where the
 * text lacks one, and opens a file sink anew on each call so that no descriptor is held between
 * calls.
 */
#include "port/debugout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "port/settings.h"

namespace ql::port {

void DebugOutputString(const char* text) {
    if (text == nullptr) return;
    std::string sink = Setting("DebugOutput");
    if (sink.empty()) return;
    std::string line = text;
    if (line.empty() || line.back() != '\n') line += '\n';
    if (sink == "stderr") {
        (void)!::write(2, line.data(), line.size());
        return;
    }
    int fd = ::open(sink.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace ql::port
