// The log sink: each call formats its text and appends it as one line to the log file that the
// setting "LogFile" names; with no such setting it does nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "port/settings.h"
#include "quillora/Quillora.h"

QL_API void ExtendOutputDebugString(const char* format, ...) {
    if (format == nullptr) return;
    std::string path = ql::port::Setting("LogFile");
    if (path.empty()) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int need = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (need < 0) {
        va_end(args);
        return;
    }
    std::vector<char> text(static_cast<size_t>(need) + 2);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    size_t len = static_cast<size_t>(need);
    if (len == 0 || text[len - 1] != '\n') text[len++] = '\n';
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)!::write(fd, text.data(), len);
    ::close(fd);
}
