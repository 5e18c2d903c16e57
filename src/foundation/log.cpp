/*
 * Looks up the log procedure at run time, sends formatted text to the debugger and writes
 * short-lived trace files in the temporary folder. None of it reports a failure: a missing
 * library, entry, folder or file turns the call into a no-op, so callers log without checking.
 */
#include "foundation/log.h"

#include <cstdarg>
#include <cstdio>

#include "port/debugout.h"
#include "port/dynlib.h"
#include "port/files.h"
#include "port/tempdir.h"

namespace ql {
namespace {

void DoNothingLog(const char*, ...) {}

void AppendAndDelete(const std::string& path, const std::string& bytes) {
    port::File f;
    if (!f.Open(path, port::File::Mode::Append)) return;
    bool ok = f.WriteAll(bytes);
    f.Close();
    (void)ok;
    port::DeleteFile(path);
}

}  // namespace

LogHookProc GetLogHook() {
    port::DynLib lib;
    if (!lib.Load("VNLog.dll")) return &DoNothingLog;
    auto entry = lib.Entry<LogHookProc>("ExtendOutputDebugString");
    if (!entry) return &DoNothingLog;
    // The returned pointer outlives the local lib, so the library must not be unloaded along with
    // it.
    lib.Leak();  // the log sink stays loaded until the process ends
    return entry;
}

void OutputDebugPrintf(const char* format, ...) {
    char buf[4096] = {};
    va_list args;
    va_start(args, format);
    // vsnprintf ends the text with a NUL even when it has to cut it, so buf is a valid string for
    // the next call.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    port::DebugOutputString(buf);
}

void WriteTmpNamedLog(const std::string& text, const std::string& fileName) {
    if (fileName.empty()) return;
    std::string folder = port::TempFolder();
    if (folder.empty()) return;
    AppendAndDelete(folder + fileName, "\r\n" + text + "\r\n");
}

void WritePdfSigLog(const std::string& text) {
    std::string folder = port::TempFolder();
    if (folder.empty()) return;
    AppendAndDelete(folder + "PDF_SIG_LOG.LOG", text + "\r\n");
}

}  // namespace ql
