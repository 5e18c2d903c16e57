#include "operations/merge.h"

#include <cstdlib>
#include <cstring>

#include "crypto/signaturecontents.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "operations/signsteps.h"
#include "pdfgen/signgen.h"
#include "pdfgen/sm2window.h"
#include "pdfgen/splice.h"
#include "port/clock.h"
#include "port/files.h"
#include "seal/sealimage.h"

namespace ql {
namespace {

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Step 7 for "SM2" = 201: the bare signature text becomes its window in place, written whole or
// not at all. A file that already is a window (a repeated call) is left as it is.
int WrapBareSignature(const std::string& path, LogHookProc log, const char* name) {
    std::string text;
    if (!port::ReadWholeFile(path, text, kSignatureContentsSize)) {
        log("%s...7:signature file not readable, or longer than a window", name);
        return QL_NEWSIGN_SIGNATURE_FILE_NOT_READ;
    }
    if (IsSignatureContents(text, WindowForm::Text)) return QL_NEWSIGN_OK;
    switch (WriteSignatureContentsText(path, text)) {
        case kContentsWritten: return QL_NEWSIGN_OK;
        case kContentsTooLong:
            log("%s...7:signature text of %zu characters does not fit the window", name, text.size());
            return QL_NEWSIGN_SIGNATURE_FILE_NOT_READ;
        default:
            log("%s...7:signature file not writable", name);
            return QL_NEWSIGN_SIGNATURE_FILE_NOT_WRITTEN;
    }
}

}  // namespace

int RunMergeFlow(const MergeFlowCall& c, const MergePrepare& prepare) {
    LogHookProc log = GetLogHook();
    const char* name = c.name;
    log("%s...1:%u", name, port::TickCount());
    if (!c.des || !c.signatureFile) return QL_NEWSIGN_SIGNER_FAILED;
    port::Markup options;
    if (!ParseSignOptions(options, c.optionsText)) {
        log("%s...1:option text refused (not XML, or too long)", name);
        return QL_NEWSIGN_SIGNER_FAILED;
    }
    // "SM2", then "SM2Sign" after it; a document without a root has neither.
    std::string sm2Text, gmText, mode;
    if (FindOption(options, "SM2", sm2Text)) FindNextOption(options, "SM2Sign", gmText);
    FindOption(options, "signaturemode", mode);
    const int sm2 = std::atoi(sm2Text.c_str());

    SignPDFParamEx block;
    std::memset(&block, 0, sizeof block);
    std::strcpy(block.szSignatureVersion, "V2.1");
    block.nSignatureMode = std::atoi(mode.c_str());
    block.nKeyType = sm2;

    int windowOffset = 0;
    if (int rc = prepare(block, options, windowOffset)) return rc;
    log("%s...4:%d:%u", name, windowOffset, port::TickCount());

    if (sm2 == 1) {
        std::string desFile, offset, byteRangeEnd, byteRect1;
        if (!FindOption(options, "desFileName", desFile) || !FindNextOption(options, "nPrevXrefPos", offset) ||
            !FindNextOption(options, "byteRangeEnd", byteRangeEnd) ||
            !FindNextOption(options, "byteRect1", byteRect1)) {
            log("%s...5:the window information is missing", name);
            return QL_NEWSIGN_WINDOW_INFO_MISSING;
        }
        if (MergeSM2DataEx(c.des, std::atoll(offset.c_str()), byteRangeEnd.c_str(), byteRect1.c_str(),
                           gmText.c_str()) != kSm2WindowDone) {
            log("%s...5:GM window not merged", name);
            return QL_NEWSIGN_SM2_WINDOW_FAILED;
        }
    }
    TempFiles temps;
    std::string signedFile;
    if (!temps.Make(signedFile)) return QL_NEWSIGN_NO_TEMPORARY_NAME;
    if (sm2 == 201) {
        if (int rc = WrapBareSignature(c.signatureFile, log, name)) return rc;
    }
    // A foreign window may hold hex or a ready text: the splice takes any 12290-byte window.
    int rc = SpliceSignUpdate(block, c.des, c.signatureFile, windowOffset, signedFile, WindowForm::Text);
    if (rc != 0) {
        log("%s...8:pass 2 failed %d", name, rc);
        return QL_NEWSIGN_GENERATOR_FAILED;
    }
    if (!port::ReplaceWithCopy(signedFile, c.des)) {
        temps.Keep(signedFile);
        log("%s...9:signed file not put at the output path; kept at %s", name, signedFile.c_str());
        return QL_NEWSIGN_OUTPUT_NOT_WRITTEN;
    }
    log("%s...9:%u", name, port::TickCount());
    return QL_NEWSIGN_OK;
}

int MergeMutiSignature(const MergeMutiSignatureCall& c) {
    static const char kName[] = "VN_SignPDF_New_MergeMutiSignature";
    if (!c.src) return QL_NEWSIGN_SIGNER_FAILED;
    MergePrepare prepare = [&c](const SignPDFParamEx& block, port::Markup& options, int& windowOffset) {
        LogHookProc log = GetLogHook();
        TempFiles temps;
        std::string idx, mask, palette;
        if (!temps.Make(idx) || !temps.Make(mask) || !temps.Make(palette)) return int(QL_NEWSIGN_NO_TEMPORARY_NAME);
        int width = 0, height = 0;
        if (MakeSealFiles(Text(c.gif).c_str(), idx.c_str(), mask.c_str(), palette.c_str(), &width, &height) != 0) {
            log("%s...2:seal picture not decoded", kName);
            return int(QL_NEWSIGN_SEAL_NOT_DECODED);
        }
        const SealRect r = PlaceSeal(c.x, c.y, c.posType, width, height);
        const int xrefStream = LinearizedXRefStreamFlag(c.src, options);
        log("%s...3:%d:%d:%d:%u", kName, r.x1, r.y1, xrefStream, port::TickCount());
        const SignUpdateRequest rq =
            PrepareRequestOf(c, SealFiles{idx, palette, mask, width, height}, r, c.signerName, xrefStream);
        SiblingObjectSource reader(c.reader);
        MarkupGeneratorOptions view(options);
        int rc = PrepareSignUpdate(block, rq, reader, view, windowOffset);
        if (rc != 0) {
            log("%s...4:pass 1 failed %d", kName, rc);
            return int(QL_NEWSIGN_GENERATOR_FAILED);
        }
        return int(QL_NEWSIGN_OK);
    };
    return RunMergeFlow({kName, c.des, c.signatureFile, c.optionsText}, prepare);
}

}  // namespace ql
