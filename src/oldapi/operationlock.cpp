/*
 * Builds the mutex on first use, once, even under concurrent callers.
 */
#include "oldapi/operationlock.h"

namespace ql {

std::mutex& OlderOperationMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace ql
