/*
 * Takes a seal's widget out of a PDF by appending rewritten objects, and answers two queries over
 * the AcroForm dump. The three public functions hold the older operations' mutex for their whole
 * run, because the record and the work files are shared by the process. A deletion reads the
 * record and the dumps, builds the update in memory and commits it last. The record's nPrevPos
 * changes only after that commit.
 */
#include "oldannot/sealfields.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "oldapi/globalparam.h"
#include "oldapi/operationlock.h"
#include "oldsign/oldpatchers.h"
#include "pdfgen/acroform.h"
#include "pdfgen/appendedcopy.h"
#include "pdfgen/linearized.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/rewriteupdate.h"
#include "pdfgen/updatewriter.h"
#include "port/files.h"
#include "port/hostarray.h"

namespace ql::oldannot {
namespace {

const char kDelSeal[] = "VN_SignPDF_DelSeal";

int DelSealSteps(int widget, int page, int flag) {
    LogHookProc log = GetLogHook();
    SignPDFGlobalParam& g = OldApi().record;
    const std::string source = pdfgen::FieldText(g.szSrcFileName, sizeof g.szSrcFileName);
    const std::string result = TmpFileName("VN_PDF_SDK_TMP_DEL_SEAL_DES_PATH");
    if (source.empty() || result.empty()) {
        log("%s...no source, or no temporary folder", kDelSeal);
        return 0;
    }
    SourceProbe probe = ProbeSource(source);
    if (probe.code != 0) {
        log("%s...the source is refused by the reader (%d%s)", kDelSeal, probe.code, probe.encrypted ? ", encrypted" : "");
        return 0;
    }
    // The host's nPrev becomes previousOffset of the new section below, so it must be the offset
    // the probe found in the source. Any other value would link the new section to something other
    // than the file's latest one.
    if (g.nPrev != probe.startXRef) {
        log("%s.../Prev %d given, but the source's last cross-reference section is at %d", kDelSeal, g.nPrev,
            probe.startXRef);
        return 0;
    }
    const bool linearized = IsFileLinearized(source.c_str()) == 1;
    AppendedCopy copy;
    AppendedCopy::Status status = copy.Begin(source, result, port::ReplacingOutput::Access::Private);
    if (status != AppendedCopy::Status::Ready) {
        log("%s...%s", kDelSeal, AppendedCopyStatusText(status));
        return 0;
    }
    std::string acroForm, pageDump, arrayDump;
    // Only flag 1 asks for the AcroForm. With any other value its dump is not read, and the null
    // pointer passed below leaves the form out of the update.
    if (flag == 1 && !port::ReadWholeFile(oldsign::AcroFormDumpPath(), acroForm)) {
        log("%s...no AcroForm dump", kDelSeal);
        return 0;
    }
    if (!port::ReadWholeFile(oldsign::PageDumpPath(0), pageDump)) {
        log("%s...no page dump", kDelSeal);
        return 0;
    }
    port::ReadWholeFile(oldsign::AnnotsDumpPath(page), arrayDump);  // only when /Annots is indirect
    // The update's bytes follow the copied source, and cross-reference offsets count from the
    // start of the file, so the writer has to know the source's length.
    UpdateWriter update(copy.SourceSize());
    switch (WriteSealDeletionObjects(widget, flag == 1 ? &acroForm : nullptr, pageDump, arrayDump, update)) {
        case SealDeletion::NotInAcroForm: log("%s...the AcroForm does not list widget %d", kDelSeal, widget); return 0;
        case SealDeletion::NoAnnots: log("%s...page %d has no /Annots", kDelSeal, page); return 0;
        case SealDeletion::Done: break;
    }
    RewriteSectionInput section;
    if (oldsign::GetTrailerAndSize(section.oldTrailer, section.oldSize) != 1) {
        log("%s...the trailer dump cannot be read", kDelSeal);
        return 0;
    }
    section.previousOffset = g.nPrev;
    section.stream = linearized;
    long long at = WriteObjectRewriteUpdate(update, section);
    if (!copy.Commit(update.Bytes())) {
        log("%s...the result cannot be written", kDelSeal);
        return 0;
    }
    g.nPrevPos = static_cast<int32_t>(at);
    return 1;
}

}  // namespace

int DelSeal(int widget, int page, int flag) {
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    return DelSealSteps(widget, page, flag);
}

// GetSealCounts takes no lock of its own, so calling it with the mutex held cannot deadlock. It
// counts name matches in the dump's raw bytes, without parsing the fields.
int GetSealCountsEx() {
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    const std::string path = oldsign::AcroFormDumpPath();
    return path.empty() ? 0 : GetSealCounts(path.c_str());
}

int GetSignAnnotsIds(QlHostArray* ids) {
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    port::HostArray<int32_t> out(ids);
    if (!out.Valid()) {
        GetLogHook()("VN_SignPDF_GetSignAnnotsIds...the array is null or inconsistent");
        return QL_ANNOTSIDS_FAILED;
    }
    std::string text;
    const std::string path = oldsign::AcroFormDumpPath();
    if (path.empty() || !port::ReadWholeFile(path, text)) return QL_ANNOTSIDS_NO_WORK_FILE;
    // The numbers are collected before the first Append, so a missing dump or one without fields
    // leaves the host's array as it was. A failure partway through the loop does not take back the
    // numbers already appended.
    std::vector<int> numbers;
    if (!FieldObjectNumbers(text, numbers)) return QL_ANNOTSIDS_NO_FIELDS;
    for (int number : numbers) {
        if (!out.Append(static_cast<int32_t>(number))) {
            GetLogHook()("VN_SignPDF_GetSignAnnotsIds...the array cannot grow");
            return QL_ANNOTSIDS_FAILED;
        }
    }
    return QL_ANNOTSIDS_OK;
}

}  // namespace ql::oldannot
