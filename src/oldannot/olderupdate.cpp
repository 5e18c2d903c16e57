/*
 * Carries one update from the checked source to the committed output. Begin probes the source,
 * starts the copy and sets up the update writer; callers then add objects, and a finishing call
 * writes the section and passes its offset to Commit. Nothing is committed when an earlier step
 * fails and the caller stops.
 */
#include "oldannot/olderupdate.h"

#include <cstdint>

#include "foundation/log.h"
#include "pdfgen/linearized.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/watermarksection.h"
#include "port/files.h"

namespace ql::oldannot {

bool OlderUpdate::Begin(Linearization test, bool lineEndAfterSource, bool inPlace) {
    LogHookProc log = GetLogHook();
    const std::string source = pdfgen::FieldText(g.szSrcFileName, sizeof g.szSrcFileName);
    const std::string output = inPlace ? source : pdfgen::FieldText(g.szDesFileName, sizeof g.szDesFileName);
    if (source.empty() || output.empty()) {
        log("%s...no source or output path", name);
        return false;
    }
    SourceProbe probe = ProbeSource(source);
    if (probe.code != 0) {
        log("%s...the source is refused by the reader (%d)", name, probe.code);
        return false;
    }
    startXRef = probe.startXRef;
    if (test == Linearization::HeadScan) linearized = HeadSaysLinearized(source.c_str()) == 1;
    if (test == Linearization::Whole) linearized = IsFileLinearized(source.c_str()) == 1;
    AppendedCopy::Status status = inPlace ? copy.BeginInPlace(source, port::ReplacingOutput::Access::HostFile)
                                          : copy.Begin(source, output, port::ReplacingOutput::Access::HostFile);
    if (status != AppendedCopy::Status::Ready) {
        log("%s...%s", name, AppendedCopyStatusText(status));
        return false;
    }
    // Offsets in a PDF count from the start of the whole file, so the writer starts at the
    // source's size: after 1000 source bytes and a line break, the first object is at 1002.
    update = UpdateWriter(copy.SourceSize());
    if (lineEndAfterSource || !copy.SourceEndsWithLineEnd()) update.Write("\r\n");
    return true;
}

// Meaningful only after Begin, which fills startXRef.
bool OlderUpdate::PrevIsTheSources() const {
    if (g.nPrev == startXRef) return true;
    GetLogHook()("%s.../Prev %d given, but the source's last cross-reference section is at %d", name, g.nPrev,
                 startXRef);
    return false;
}

void OlderUpdate::WritePatched(const oldsign::PatchedObject& p) {
    update.WriteObject(p.number, p.text + "\r\n", p.generation);
}

int OlderUpdate::Commit(long long sectionAt) {
    if (!copy.Commit(update.Bytes())) {
        GetLogHook()("%s...the output cannot be written", name);
        return 0;
    }
    // Set only after the commit succeeded, so a failed one leaves the record's old value.
    g.nPrevPos = static_cast<int32_t>(sectionAt);
    return 1;
}

int OlderUpdate::FinishWithWatermarkTrailer(const std::string& oldTrailer, int nextFree) {
    const long long at = WriteWatermarkSection(update, {oldTrailer, g.nPrev, nextFree, false});
    // A negative offset marks a failed section, so the copy is not committed.
    if (at < 0) {
        GetLogHook()("%s...the trailer dump is no dictionary with /Root", name);
        return 0;
    }
    return Commit(at);
}

}  // namespace ql::oldannot
