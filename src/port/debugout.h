// The debugger output channel (OutputDebugString). On Linux nothing listens by default, so the
// channel is silent unless the setting "DebugOutput" names a sink: "stderr", or a file path to
// which each text is appended as one line.
#pragma once

namespace ql::port {

void DebugOutputString(const char* text);

}  // namespace ql::port
