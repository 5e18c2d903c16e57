// Logging: the log hook of the optional log sink, the debugger output, and the two trace-file
// writers whose files are deleted again before they return.
#pragma once

#include <string>

namespace ql {

// A printf-style log procedure; the caller removes the arguments, so one do-nothing procedure
// can stand in for any call.
typedef void (*LogHookProc)(const char* format, ...);

// The entry "ExtendOutputDebugString" of the log sink "VNLog.dll", loaded by name at every call
// and never released; a procedure that does nothing when the library or its entry is missing.
// The one library this layer loads itself (through port/dynlib.h): every layer logs, so the sink
// cannot wait for bindings/, and it has one entry and no state to bind.
LogHookProc GetLogHook();

// Formats at most 4095 characters and sends them to the debugger output.
void OutputDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends CR LF, the text and CR LF to the named file of the temporary folder, then deletes the
// file. An empty name, or any failure, does nothing.
void WriteTmpNamedLog(const std::string& text, const std::string& fileName);

// Appends the text and CR LF to "PDF_SIG_LOG.LOG" of the temporary folder, then deletes it.
void WritePdfSigLog(const std::string& text);

}  // namespace ql
