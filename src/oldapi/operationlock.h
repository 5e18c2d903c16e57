// The one lock of the older operations: they share the process-wide record and the fixed work
// files, so each holds it for its whole call and one runs at a time in the process.
#pragma once

#include <mutex>

namespace ql {

std::mutex& OlderOperationMutex();

}  // namespace ql
