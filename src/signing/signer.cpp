#include "signing/signer.h"

#include <climits>
#include <exception>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/options.h"
#include "bindings/cipherlib.h"
#include "signers/pfxsigners.h"
#include "signers/signoptions_markup.h"
#include "signing/digestroad.h"
#include "signing/hashsm2road.h"
#include "signing/roada.h"
#include "signing/roads.h"
#include "port/clock.h"
#include "port/files.h"

namespace ql {
namespace {

const char kName[] = "VN_SignPDF_New_SignPDFMessage";

// The general road: every key source that is not delegated to a signer of its own.
int GeneralRoad(SignRequest& request, const port::CertContextPtr& cert, const char* szContentFile,
                port::Markup& options, const char* szDataFile, LogHookProc log, bool& textWindow) {
    // 1. The data length: the request's for modes 1 and 2, else the prepared file's length. A file
    // that cannot be read, or a length it does not hold, fails as the digest would.
    const long long fileLength = port::FileSize(szDataFile ? szDataFile : "");
    if (fileLength < 0) {
        log("%s...1:data file not readable", kName);
        return kSignDigestFailed;
    }
    const long long dataLength = request.SignedLength(fileLength);
    if (dataLength < 0 || dataLength > INT_MAX) {
        log("%s...1:data length %lld outside the data file", kName,
            dataLength < 0 ? static_cast<long long>(request.dataLength) : dataLength);
        return kSignDigestFailed;
    }
    log("%s...1:%lld", kName, dataLength);

    // 2. The cipher library, from this library's own folder.
    CCipherLibHelper cipher;

    // 3. The digest of the first data-length bytes, trying the four working-buffer sizes.
    unsigned char digest[20] = {};
    int answer = CalcFileSha1WithCipherLib(cipher, szDataFile, static_cast<int>(dataLength), digest);
    if (answer != 0) {
        log("%s...3:digest failed %d", kName, answer);
        return kSignDigestFailed;
    }
    log("%s...3:%u", kName, port::TickCount());

    // 4. The signing roads.
    const Road road = ChooseRoad({request.keySource, request.outMode, request.keyType, request.signatureMode});
    RoadCall call{request, cert, options, szContentFile, szDataFile, static_cast<int>(dataLength),
                  std::vector<uint8_t>(digest, digest + sizeof digest), log};
    int rc = road == Road::DigestSigning ? DigestSigningRoad(call)
             : road == Road::HashSm2     ? HashSm2Road(call)
                                         : RunRoadA(call);
    textWindow = call.textWindow;
    return rc;
}

int Dispatch(SignRequest& request, const port::CertContextPtr& cert, const char* szContentFile,
             port::Markup& options, const char* szDataFile, LogHookProc log, bool& textWindow) {
    const int demo = request.keySource;
    MarkupSignOptions reader(options);
    const LocalSignJob job{szDataFile, szContentFile, &request, request.dataLength, &reader};
    switch (ChooseRoad({demo, request.outMode, request.keyType, request.signatureMode})) {
        case Road::BuiltinPfx:
            return SignByBuiltinPfx(job);
        case Road::StoreCert:
            return SignByStoreCert(job);
        case Road::ResourcePfx:
            return SignByResourcePfx(job);
        case Road::PfxFile:
            return SignByPfxFile(job);
        case Road::AppliedPfx: {
            int rc = SignByPfxFile(job);
            // The applied-for PFX is the operation's own: it goes, whatever the signer answered.
            std::string pfx;
            if (FindOption(options, "pfxfilepath", pfx) && !pfx.empty()) port::DeleteFile(pfx);
            return rc;
        }
        default:
            break;
    }
    // The remote key sources name their out mode in the request, as the host reads it back.
    request.outMode = EffectiveOutMode(demo, request.outMode);
    return GeneralRoad(request, cert, szContentFile, options, szDataFile, log, textWindow);
}

}  // namespace

int SignPrepared(SignRequest& request, const port::CertContextPtr& pCert, const char* szContentFile,
                 port::Markup& options, const char* szDataFile, WindowForm* form) {
    LogHookProc log = GetLogHook();
    if (form) *form = WindowForm::Hex;
    try {
        if (!szContentFile || !szDataFile) return kSignException;
        log("%s...0:%d:%d:%d:%d:%u", kName, request.keySource, request.signatureMode, request.keyType,
            request.outMode, port::TickCount());
        if (request.signatureMode < 0 || request.signatureMode > 2) {
            log("%s...0:signature mode %d refused", kName, request.signatureMode);
            return kSignModeInvalid;
        }
        bool textWindow = false;
        const int rc = Dispatch(request, pCert, szContentFile, options, szDataFile, log, textWindow);
        if (form) *form = textWindow ? WindowForm::Text : WindowForm::Hex;
        return rc;
    } catch (const std::exception& e) {
        log("%s...exception:%.1000s", kName, e.what());
        return kSignException;
    } catch (...) {
        log("%s...exception", kName);
        return kSignException;
    }
}

}  // namespace ql
