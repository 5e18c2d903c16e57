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
int GeneralRoad(SignPDFParamEx* p, const port::CertContextPtr& cert, const char* szContentFile,
                port::Markup& options, int nDataLength, const char* szDataFile, const char* szPin, LogHookProc log,
                bool& textWindow) {
    // 1. The data length: the caller's for modes 1 and 2, else the prepared file's length. A file
    // that cannot be read, or a length it does not hold, fails as the digest would.
    const long long fileLength = port::FileSize(szDataFile ? szDataFile : "");
    if (fileLength < 0) {
        log("%s...1:data file not readable", kName);
        return kSignDigestFailed;
    }
    const long long dataLength = (p->nSignatureMode == 1 || p->nSignatureMode == 2) ? nDataLength : fileLength;
    if (dataLength < 0 || dataLength > fileLength || dataLength > INT_MAX) {
        log("%s...1:data length %lld outside the data file", kName, dataLength);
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
    const Road road = ChooseRoad({p->nIsDemo, p->nOutMode, p->nKeyType, p->nSignatureMode});
    RoadCall call{p,      cert,   options, szContentFile, szDataFile, static_cast<int>(dataLength),
                  nDataLength, szPin, std::vector<uint8_t>(digest, digest + sizeof digest), log};
    int rc = road == Road::DigestSigning ? DigestSigningRoad(call)
             : road == Road::HashSm2     ? HashSm2Road(call)
                                         : RunRoadA(call);
    textWindow = call.textWindow;
    return rc;
}

int Dispatch(SignPDFParamEx* p, const port::CertContextPtr& cert, const char* szContentFile, port::Markup& options,
             int nDataLength, const char* szDataFile, const char* szPin, LogHookProc log, bool& textWindow) {
    const int demo = p->nIsDemo;
    MarkupSignOptions reader(options);
    const SignRequest request(*p, szPin, nDataLength);
    const LocalSignJob job{szDataFile, szContentFile, &request, nDataLength, &reader};
    switch (ChooseRoad({demo, p->nOutMode, p->nKeyType, p->nSignatureMode})) {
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
    // The remote key sources name their out mode in the block, as the host reads it back.
    p->nOutMode = EffectiveOutMode(demo, p->nOutMode);
    return GeneralRoad(p, cert, szContentFile, options, nDataLength, szDataFile, szPin, log, textWindow);
}

}  // namespace

int SignPrepared(SignPDFParamEx* pParam, const port::CertContextPtr& pCert, const char* szContentFile,
                 port::Markup& options, int nDataLength, const char* szDataFile, const char* szPin, WindowForm* form) {
    LogHookProc log = GetLogHook();
    if (form) *form = WindowForm::Hex;
    try {
        if (!pParam || !szContentFile || !szDataFile) return kSignException;
        log("%s...0:%d:%d:%d:%d:%u", kName, pParam->nIsDemo, pParam->nSignatureMode, pParam->nKeyType,
            pParam->nOutMode, port::TickCount());
        if (pParam->nSignatureMode < 0 || pParam->nSignatureMode > 2) {
            log("%s...0:signature mode %d refused", kName, pParam->nSignatureMode);
            return kSignModeInvalid;
        }
        bool textWindow = false;
        const int rc = Dispatch(pParam, pCert, szContentFile, options, nDataLength, szDataFile, szPin ? szPin : "", log,
                                textWindow);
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
