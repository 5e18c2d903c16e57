// The one frame of every extern "C" entry: it runs the entry's call and answers its fixed failure
// code, logged with the entry's name, when anything is thrown, so that no exception crosses into
// the host. An entry's body is its name, that code and the call of the layer that does the work.
// The call runs with a snapshot of the project name: every driver binding it makes reads the name
// in force when the call began, whatever another thread renames meanwhile.
#pragma once

#include <exception>

#include "oldapi/projectname.h"

namespace ql::exports {

// Logs "<name>...exception[:<what>]" through the log hook; never throws.
void LogEntryException(const char* name, const char* what) noexcept;

template <typename Result, typename Call>
Result Frame(const char* name, Result failure, Call&& call) noexcept {
    try {
        ProjectNameSnapshot projectName;
        return call();
    } catch (const std::exception& e) {
        LogEntryException(name, e.what());
    } catch (...) {
        LogEntryException(name, nullptr);
    }
    return failure;
}

}  // namespace ql::exports
