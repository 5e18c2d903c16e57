/*
 * Turns a call into one line of text, runs an external program with that line and hands back its
 * exit code. Each export tests its texts for null, lists them in the order the tool expects and
 * passes the list to RunExcTool. There the line is joined and checked, the tool located, started
 * and waited for, and the first step that fails decides the answer. Nothing is shared between
 * calls except the setting that names the tool's folder.
 */
#include "operations/exctool.h"

#include <cstdint>
#include <optional>

#include "foundation/log.h"
#include "operations/productlog.h"
#include "pdfgen/pdftext.h"
#include "port/clock.h"
#include "port/files.h"
#include "port/process.h"
#include "port/settings.h"

namespace ql {
namespace {

const char kSeparator[] = "#*#";
// Counted in bytes of the joined line, separators included: 4999 passes, 5000 is refused.
constexpr size_t kMaxLine = 4999;

// The product log's timing: each entry the milliseconds since the one before (the first since
// the call began).
class StepTimer {
public:
    explicit StepTimer(bool enabled) : enabled_(enabled), last_(port::TickCount()) {}
    void Entry(const char* step) {
        if (!enabled_) return;
        const uint32_t now = port::TickCount();
        // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
        // 0x10 it gives 32.
        AppendProductLog(std::string(step) + "........:" + std::to_string(static_cast<int32_t>(now - last_)));
        last_ = now;
    }

private:
    bool enabled_;
    uint32_t last_;
};

// One run of the tool: steps 2 to 7 with the product log's entries when asked for.
int RunExcTool(const char* name, const std::optional<std::vector<std::string>>& items, bool productLog) {
    LogHookProc log = GetLogHook();
    StepTimer timer(productLog);
    timer.Entry("1");  // no privilege to adjust on this system
    std::string line;
    if (!items) {
        log("%s...a null text refused", name);
        return kExcToolNotStarted;
    }
    // The line is checked before the tool is looked for, so a refused line answers
    // kExcToolNotStarted even where no folder is set.
    if (!JoinExcToolCommandLine(*items, line)) {
        log("%s...the command line is refused (a text holding the field separator, or over %d characters)", name,
            static_cast<int>(kMaxLine));
        return kExcToolNotStarted;
    }
    timer.Entry("2");
    std::string tool;
    const int found = FindExcTool(tool);
    if (found == kExcToolNoFolder) {
        log("%s...the setting ExcToolBaseFolder is empty or not absolute", name);
        return found;
    }
    // Written before the result is tested, so a product log that stops at "2" means no usable
    // folder, and one that stops at "3" means no tool in it.
    timer.Entry("3");
    if (found != 0) {
        log("%s...the tool is in neither folder", name);
        return found;
    }
    timer.Entry("14");
    port::ChildProcess child;
    if (!child.Start(tool, {line})) {
        log("%s...the tool did not start", name);
        return kExcToolNotStarted;
    }
    timer.Entry("15");
    const bool waited = child.Wait();
    timer.Entry("16");
    int code = 0;
    // The exit code is asked for only after a successful wait; otherwise code keeps its 0, which
    // must not pass for the tool's answer.
    const bool exited = waited && child.ExitCode(code);
    timer.Entry("17");
    if (!exited) {
        log("%s...the tool ended without an exit code", name);
        return kExcToolNotStarted;
    }
    return code;
}

// The items of a call, or nothing when a text is null.
std::optional<std::vector<std::string>> Items(std::initializer_list<const char*> texts,
                                              std::vector<std::string> items) {
    // The callers pass an empty vector and fill it only after this test, because making a
    // std::string from a null pointer is undefined.
    for (const char* t : texts)
        if (!t) return std::nullopt;
    return items;
}

std::string Int(int v) { return std::to_string(v); }

}  // namespace

std::string ExcToolFloat(double value) { return pdfgen::FixedSix(value); }

bool JoinExcToolCommandLine(const std::vector<std::string>& items, std::string& line) {
    line.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) line += kSeparator;
        line += items[i];
    }
    if (line.size() > kMaxLine) return false;
    // The tool splits the line at each separator from the left: it must get the items back.
    size_t at = 0;
    // Replays the tool's split. "a#*" and "b" join to "a#*#*#b"; the first separator is found at
    // 1, which gives back "a" and not "a#*", so the line is refused. "a" and "b" give "a#*#b": the
    // split at 1 returns "a", and the search goes on at 4 with "b".
    for (size_t i = 0; i < items.size(); ++i) {
        size_t next = i + 1 < items.size() ? line.find(kSeparator, at) : std::string::npos;
        size_t end = next == std::string::npos ? line.size() : next;
        if (line.compare(at, end - at, items[i]) != 0) return false;
        if (i + 1 < items.size() && next == std::string::npos) return false;
        at = end + (sizeof kSeparator - 1);
    }
    // The loop takes everything up to the end of the line as the last item, so a separator inside
    // that item compares equal there and needs this test of its own.
    if (!items.empty() && items.back().find(kSeparator) != std::string::npos) return false;
    return true;
}

int FindExcTool(std::string& path) {
    std::string base = port::Setting("ExcToolBaseFolder");
    // The empty test has to come first: front() here and back() below need at least one character.
    if (base.empty() || base.front() != '/') return kExcToolNoFolder;
    if (base.back() != '/') base += '/';
    for (const char* sub : {"syswow64/vel-marin/VNPDFExcTool.exe", "system32/vel-marin/VNPDFExcTool.exe"}) {
        if (port::FileExists(base + sub)) {
            path = base + sub;
            return 0;
        }
    }
    return kExcToolNotFound;
}

int AddSignatureFromNormalTypeEx(const char* t1, const char* t2, const char* t3, int n4, int n5, float f6, float f7,
                                 int n8, const char* t9, int n10) {
    auto items = Items({t1, t2, t3, t9}, {});
    // The tool's field order is not the parameter order: t3 goes ahead of t1 and t2.
    if (items)
        *items = {"AddSignatureFromNormalTypeEx", t3, t1, t2, Int(n4), Int(n5), ExcToolFloat(f6), ExcToolFloat(f7),
                  Int(n8), t9, Int(n10)};
    // This is the one export that asks for the timing entries in the product log.
    return RunExcTool("VN_SignPDF_New_AddSignatureFromNormalTypeEx", items, true);
}

int CaCheckSign(const char* t1, const char* t2, const char* t3, int n4) {
    auto items = Items({t1, t2, t3}, {});
    // Here the fields keep the order of the parameters.
    if (items) *items = {"CaCheckSign", t1, t2, t3, Int(n4)};
    return RunExcTool("VN_SignPDF_New_CaCheckSign", items, false);
}

int VNGetPagesSealCountsEx(const char* t1, const char* t2, const char* t3, const char* t4, int n5) {
    auto items = Items({t1, t2, t3, t4}, {});
    // Again t3 leads. Unlike VNGetPagesSealCounts, this export returns the codes 440 to 442 to its
    // caller unchanged.
    if (items) *items = {"VNGetPagesSealCountsEx", t3, t1, t2, t4, Int(n5)};
    return RunExcTool("VN_SignPDF_New_VNGetPagesSealCountsEx", items, false);
}

int VNGetPagesSealCounts(const char* t1, const char* t2, const char* t3, int n4) {
    auto items = Items({t1, t2, t3}, {});
    if (items) *items = {"VNGetPagesSealCounts", t1, t2, t3, Int(n4)};
    const int rc = RunExcTool("VN_SignPDF_New_VNGetPagesSealCounts", items, false);
    // A count, not a verdict: a tool that could not run counts nothing.
    if (rc == kExcToolNotStarted || rc == kExcToolNoFolder || rc == kExcToolNotFound) return 0;
    return rc;
}

int VNGetAllTxt(const char* t1, const char* t2, const char* t3) {
    auto items = Items({t1, t2, t3}, {});
    // The third text goes first here too; swapping the items changes what the tool reads in each
    // field.
    if (items) *items = {"VNGetAllTxt", t3, t1, t2};
    return RunExcTool("VN_SignPDF_New_VNGetAllTxt", items, false);
}

}  // namespace ql
