/*
 * Rebuilds a prepared PDF from the call's inputs and puts a signature made elsewhere into it. Each
 * export hands RunMergeFlow a lambda that makes the seal files and runs pass 1, which yields the
 * offset of the signature window. The flow then merges the SM2 data where asked, splices the
 * signature into a temporary file and copies that over the output path. The parsed options are
 * shared: pass 1 works on them, and the flow reads the window entries from them afterwards, so the
 * order is fixed.
 */
#include "operations/merge.h"

#include <cstdlib>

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

// A null text becomes an empty one, since building a std::string from a null pointer is undefined.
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
        // Answers the same code as an unreadable file; only the log tells the two apart.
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
    // "SM2Sign" is looked for only once "SM2" has been found; otherwise gmText stays empty.
    if (FindOption(options, "SM2", sm2Text)) FindNextOption(options, "SM2Sign", gmText);
    FindOption(options, "signaturemode", mode);
    // A missing or non-numeric text becomes 0 through atoi, and with 0 neither the step for 1 nor
    // the one for 201 below runs.
    const int sm2 = std::atoi(sm2Text.c_str());

    SignRequest request;
    request.signatureVersion = "V2.1";
    request.signatureMode = std::atoi(mode.c_str());
    request.keyType = sm2;

    int windowOffset = 0;
    // Has to run before the steps below: it writes the prepared file they work on, and
    // windowOffset means something only when it answers 0.
    if (int rc = prepare(request, options, windowOffset)) return rc;
    log("%s...4:%d:%u", name, windowOffset, port::TickCount());

    if (sm2 == 1) {
        std::string desFile, offset, byteRangeEnd, byteRect1;
        // The four entries are found one after another, each search going on from the entry
        // before. "desFileName" serves only as the starting point; its value is not used further.
        if (!FindOption(options, "desFileName", desFile) || !FindNextOption(options, "nPrevXrefPos", offset) ||
            !FindNextOption(options, "byteRangeEnd", byteRangeEnd) ||
            !FindNextOption(options, "byteRect1", byteRect1)) {
            log("%s...5:the window information is missing", name);
            return QL_NEWSIGN_WINDOW_INFO_MISSING;
        }
        // Changes the prepared file at the output path in place, so it belongs between pass 1,
        // which writes that file, and the splice, which reads it.
        if (MergeSM2DataEx(c.des, std::atoll(offset.c_str()), byteRangeEnd.c_str(), byteRect1.c_str(),
                           gmText.c_str()) != kSm2WindowDone) {
            log("%s...5:GM window not merged", name);
            return QL_NEWSIGN_SM2_WINDOW_FAILED;
        }
    }
    TempFiles temps;
    // The splice reads the file at the output path, so its result goes to a temporary file first
    // and replaces the output only when complete.
    std::string signedFile;
    if (!temps.Make(signedFile)) return QL_NEWSIGN_NO_TEMPORARY_NAME;
    // The wrapping is done in the host's own signature file, which stays changed even if a later
    // step fails.
    if (sm2 == 201) {
        if (int rc = WrapBareSignature(c.signatureFile, log, name)) return rc;
    }
    // A foreign window may hold hex or a ready text: the splice takes any 12290-byte window.
    int rc = SpliceSignUpdate(GeneratorBlockOf(request), c.des, c.signatureFile, windowOffset, signedFile,
                              WindowForm::Text, c.generator);
    if (rc != 0) {
        log("%s...8:pass 2 failed %d", name, rc);
        return QL_NEWSIGN_GENERATOR_FAILED;
    }
    if (!port::ReplaceWithCopy(signedFile, c.des)) {
        // Takes the file out of the temporary files to be removed, so the path in the log still
        // leads to the signed result.
        temps.Keep(signedFile);
        log("%s...9:signed file not put at the output path; kept at %s", name, signedFile.c_str());
        return QL_NEWSIGN_OUTPUT_NOT_WRITTEN;
    }
    log("%s...9:%u", name, port::TickCount());
    return QL_NEWSIGN_OK;
}

namespace {

// The seal files of a Merge prepare step, made from the call's GIF; 0 or the export's code.
int MakeMergeSeal(const char* name, const char* gif, TempFiles& temps, SealFiles& seal) {
    // The names belong to the caller's TempFiles, because the files must still exist when pass 1
    // reads them after this function has returned.
    if (!temps.Make(seal.index) || !temps.Make(seal.mask) || !temps.Make(seal.palette))
        return QL_NEWSIGN_NO_TEMPORARY_NAME;
    // The string made by Text lives until the whole call expression ends, so the pointer into it
    // is valid throughout MakeSealFiles.
    if (MakeSealFiles(Text(gif).c_str(), seal.index.c_str(), seal.mask.c_str(), seal.palette.c_str(), &seal.width,
                      &seal.height) != 0) {
        GetLogHook()("%s...2:seal picture not decoded", name);
        return QL_NEWSIGN_SEAL_NOT_DECODED;
    }
    return QL_NEWSIGN_OK;
}

// Pass 1 of the generator over the call's reader; 0 or 2.
int MergePass1(const char* name, const SignUpdateRequest& rq, void* readerHandle, port::Markup& options,
               int& windowOffset, SignGenerator generator) {
    SiblingObjectSource reader(readerHandle);
    MarkupGeneratorOptions view(options);
    int rc = PrepareSignUpdate(rq, reader, view, windowOffset, generator);
    // Every failure of the generator is answered with the one code; its own value is found only in
    // the log.
    if (rc != 0) {
        GetLogHook()("%s...4:pass 1 failed %d", name, rc);
        return QL_NEWSIGN_GENERATOR_FAILED;
    }
    return QL_NEWSIGN_OK;
}

}  // namespace

int MergeMutiSignature(const MergeMutiSignatureCall& c) {
    static const char kName[] = "VN_SignPDF_New_MergeMutiSignature";
    if (!c.src) return QL_NEWSIGN_SIGNER_FAILED;
    // Capturing the call by reference is enough, as RunMergeFlow runs the lambda before it
    // returns. The seal's temporary files last as long as the lambda, which covers pass 1 and ends
    // before the splice.
    MergePrepare prepare = [&c](const SignRequest& request, port::Markup& options, int& windowOffset) {
        TempFiles temps;
        SealFiles seal;
        if (int rc = MakeMergeSeal(kName, c.gif, temps, seal)) return rc;
        // The rectangle depends on the picture's width and height, which are known only once
        // MakeMergeSeal has decoded it.
        const SealRect r = PlaceSeal(c.x, c.y, c.posType, seal.width, seal.height);
        const int xrefStream = LinearizedXRefStreamFlag(c.src, options);
        GetLogHook()("%s...3:%d:%d:%d:%u", kName, r.x1, r.y1, xrefStream, port::TickCount());
        const SignUpdateRequest rq =
            PrepareRequestOf(c, GeneratorBlockOf(request), seal, r, c.signerName, xrefStream);
        return MergePass1(kName, rq, c.reader, options, windowOffset, SignGenerator::Normal);
    };
    return RunMergeFlow({kName, c.des, c.signatureFile, c.optionsText}, prepare);
}

int MergeFindTXTSignature(const MergeFindTXTSignatureCall& c) {
    static const char kName[] = "VN_SignPDF_New_MergeFindTXTSignature";
    if (!c.src) return QL_NEWSIGN_SIGNER_FAILED;
    MergePrepare prepare = [&c](const SignRequest& request, port::Markup& options, int& windowOffset) {
        TempFiles temps;
        SealFiles seal;
        if (int rc = MakeMergeSeal(kName, c.gif, temps, seal)) return rc;
        const HostPositions host = ReadHostPositions(c.positions);
        // Shifts the positions in the host's array itself, so it must come before they are copied
        // into the request below; with any other value of centring they are used as given.
        if (c.centring == 1) CentreFoundTextPositions(host.data, host.count, seal.width, seal.height);
        const int xrefStream = LinearizedXRefStreamFlag(c.src, options);
        GetLogHook()("%s...3:%d positions:%d:%u", kName, host.count, xrefStream, port::TickCount());
        // Supplies under the expected names what PrepareRequestOf reads but this call does not
        // carry: pages 1 to 1 and an info4 of 1. The values are matched by position, and here
        // info2 stands before info3, unlike in the call's own struct.
        struct {
            const char *src, *des;
            int dataLength, startPage, endPage;
            const char *info1, *info2, *info3;
            int info4;
            const char* signTime;
        } fields{c.src, c.des, c.dataLength, 1, 1, c.info1, c.info2, c.info3, 1, c.signTime};
        // The rectangle is all zero because the places of the seal travel in rq.positions. The
        // signer's name is passed as null and set on the next line.
        SignUpdateRequest rq = PrepareRequestOf(fields, GeneratorBlockOf(request), seal, SealRect{0, 0, 0, 0},
                                                nullptr, xrefStream);
        rq.signerName = Text(c.signerName);
        // A count of zero or less leaves the list empty; a negative one would make an invalid
        // pointer range.
        if (host.count > 0) rq.positions.assign(host.data, host.data + host.count);
        return MergePass1(kName, rq, c.reader, options, windowOffset, SignGenerator::FoundText);
    };
    // The generator is named twice, for pass 1 inside the lambda and for the splice here. The two
    // must agree, and leaving it out here would select Normal.
    return RunMergeFlow({kName, c.des, c.signatureFile, c.optionsText, SignGenerator::FoundText}, prepare);
}

}  // namespace ql
