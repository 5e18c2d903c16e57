// The export frame's log line for a thrown exception.
#include "exports/frame.h"

#include "foundation/log.h"

namespace ql::exports {

void LogEntryException(const char* name, const char* what) noexcept {
    try {
        if (what) {
            GetLogHook()("%s...exception:%.1000s", name, what);
        } else {
            GetLogHook()("%s...exception", name);
        }
    } catch (...) {
    }
}

}  // namespace ql::exports
