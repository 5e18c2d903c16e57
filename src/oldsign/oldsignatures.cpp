/*
 * Puts one seal on a range of pages and signs the document in three steps: a generator's pass 0
 * prepares the update, the signer writes the signature contents, and pass 1 finishes the output.
 * The steps talk to each other through the record and the fixed work files, so their order cannot
 * change and a failed step ends the chain. The public functions hold the operation lock around all
 * of it, and turn an exception into a clean-up and kOlderFailed.
 */
#include "oldsign/oldsignatures.h"

#include <exception>
#include <mutex>
#include <string>

#include "oldapi/globalparam.h"
#include "oldapi/operationlock.h"
#include "foundation/log.h"
#include "seal/sealimage.h"
#include "foundation/tmpfiles.h"
#include "certs/builtinpfx.h"
#include "oldsign/oldkeys.h"
#include "pdfgen/linearized.h"
#include "pdfgen/pdftext.h"
#include "port/files.h"
#include "port/tempdir.h"

namespace ql::oldsign {
namespace {

const char kMulti[] = "VN_SignPDF_MutiSignature";
const char kServer[] = "VN_SignPDF_ServerSignature";

void Trace(const char* text) { WritePdfSigLog(text); }
void Progress(int step) { WritePdfSigLog(std::string(kMulti) + " start" + std::to_string(step)); }

int MutiSignatureSteps(int x, int y, int firstPage, int lastPage, int alignment) {
    LogHookProc log = GetLogHook();
    Trace(std::string(70, '-').c_str());
    Trace("VN_SignPDF_MutiSignature start");
    // Pages count from 1, and a range of one page, such as 3-3, is accepted.
    if (firstPage < 1 || firstPage > lastPage) {
        log("%s...page range %d-%d refused", kMulti, firstPage, lastPage);
        DeleteTmpFiles();
        return kOlderFailed;
    }
    int w = 0, h = 0;
    // Fills w and h, which the placement and both passes need.
    if (GetGifFileNames(&w, &h) != 1) {
        Trace("VN_SignPDF_MutiSignature GetGifFileNames Fail");
        DeleteTmpFiles();
        return kOlderFailed;
    }
    Progress(2);
    WidgetRect r = PlaceSeal(x, y, alignment, w, h);
    Progress(3);
    // The test reads the source's head and tail in place: a copy of the whole file would add
    // nothing but its cost.
    if (port::TempFolder().empty()) return kOlderNoTemporaryName;
    const std::string source = pdfgen::FieldText(OldApi().record.szSrcFileName, 260);
    // Opened only to give an unreadable source its own result: the bool of TakesStreamWriter has
    // no value for that case.
    port::File probe;
    if (!probe.Open(source, port::File::Mode::Read)) {
        log("%s...the source cannot be read", kMulti);
        return kOlderSourceUnreadable;
    }
    probe.Close();
    const bool stream = TakesStreamWriter(source.c_str());
    Progress(4);
    // ReadCertAndSetPin clears this flag only after the driver has answered. Cleared here as well,
    // it cannot keep an old value when the key reading throws earlier.
    OldApi().record.bNoKeyCert = 0;
    ReadCertAndSetPin();
    Progress(5);
    const char* writer = stream ? "GenerateSignPDFLinearized" : "GenerateSignPDFEx";
    // The two generators take the pass number in different places: last for the linearized one,
    // fifth for the other. Both are all ints, so a swapped argument would still compile.
    auto pass = [&](int n) {
        return stream ? GenerateSignPDFLinearized(firstPage, lastPage, w, h, r.x1, r.y1, r.x2, r.y2, n)
                      : GenerateSignPDFEx(firstPage, lastPage, w, h, n, r.x1, r.y1, r.x2, r.y2);
    };
    // Stays failed until both passes and the signature between them have succeeded.
    int result = kOlderFailed;
    if (pass(0) != 1) {
        Trace((std::string(kMulti) + " " + writer + " Fail1").c_str());
    } else {
        Progress(6);
        if (SignPDFMessage() != 1) {
            Trace("VN_SignPDF_MutiSignature SignPDFMessage Fail");
        } else {
            Progress(7);
            if (pass(1) != 1) {
                Trace((std::string(kMulti) + " " + writer + " Fail2").c_str());
            } else {
                Progress(8);
                result = kOlderSigned;
            }
        }
    }
    DeleteTmpFiles();
    if (result == kOlderSigned) Progress(9);
    return result;
}

int ServerSignatureSteps(int x, int y, int firstPage, int lastPage, int centring) {
    LogHookProc log = GetLogHook();
    int result = kOlderFailed;
    int w = 0, h = 0;
    if (firstPage < 1 || firstPage > lastPage) {
        log("%s...page range %d-%d refused", kServer, firstPage, lastPage);
    } else if (!BuiltinPfxConfigured()) {
        // Tested before the picture and the USB key are touched, as nothing could be signed
        // without the PFX.
        log("%s...no built-in PFX is configured (BuiltinPfxPath)", kServer);
    } else if (GetGifFileNames(&w, &h) != 1) {
        log("%s...the seal picture cannot be read", kServer);
    } else {
        WidgetRect r = ServicePlacement(x, y, w, h, centring);
        ReadCertAndSetPin();  // the signer name written as /Name
        // The chain stops at the first failure, so nothing is signed without a prepared update and
        // pass 1 never runs without a signature.
        if (GenerateSignPDFEx(firstPage, lastPage, w, h, 0, r.x1, r.y1, r.x2, r.y2) == 1 &&
            SignPDFMessageByBuiltinPFX() == 1 &&
            GenerateSignPDFEx(firstPage, lastPage, w, h, 1, r.x1, r.y1, r.x2, r.y2) == 1)
            result = kOlderSigned;
        else
            log("%s...signing failed", kServer);
    }
    DeleteTmpFiles();
    return result;
}

}  // namespace

// For point 100,200 and a 61 by 40 seal, centring gives 70,180 to 131,220: the halves are whole
// numbers, so an odd size lies one unit further to the right or top. Without centring the point is
// the lower-left corner.
WidgetRect ServicePlacement(int x, int y, int w, int h, int centring) {
    if (centring != 0) {
        x -= w / 2;
        y -= h / 2;
    }
    return {x, y, x + w, y + h};
}

// An answer other than 1 selects the classic writer.
bool TakesStreamWriter(const char* pdfPath) { return IsFileLinearized(pdfPath) == 1; }

int MutiSignature(int x, int y, int firstPage, int lastPage, int alignment) {
    // Taken before the try, so the clean-up after an exception still runs under it. The mutex is
    // not recursive: code that already holds it must not call this function.
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    try {
        return MutiSignatureSteps(x, y, firstPage, lastPage, alignment);
    } catch (const std::exception& e) {
        Trace((std::string(kMulti) + " exception: " + e.what()).c_str());
    } catch (...) {
        Trace("VN_SignPDF_MutiSignature exception");
    }
    DeleteTmpFiles();
    return kOlderFailed;
}

int ServerSignature(int x, int y, int firstPage, int lastPage, int centring) {
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    try {
        return ServerSignatureSteps(x, y, firstPage, lastPage, centring);
    } catch (...) {
        // Only the fact of an exception is logged here, without its text.
        GetLogHook()("%s...exception", kServer);
    }
    DeleteTmpFiles();
    return kOlderFailed;
}

}  // namespace ql::oldsign
