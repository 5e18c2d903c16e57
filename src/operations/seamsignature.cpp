#include "operations/seamsignature.h"

#include <cstring>
#include <string>

#include "certs/certreader.h"
#include "certs/signername.h"
#include "certs/sm2reader.h"
#include "crypto/secrets.h"
#include "foundation/encodings.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "foundation/signparam.h"
#include "operations/merge.h"
#include "operations/multifilestep.h"
#include "operations/signsteps.h"
#include "operations/sm2windowstep.h"
#include "pdfgen/seamgen.h"
#include "port/clock.h"
#include "port/files.h"
#include "seal/picture.h"
#include "services/qrcodeentries.h"
#include "signers/createcert.h"
#include "signers/pfxsigners.h"
#include "signing/signer.h"

namespace ql {
namespace {

const char kName[] = "VN_SignPDF_New_PerforationSignature";
const char kMergeName[] = "VN_SignPDF_New_MergePerforationSignature";

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// The three per-strip seal-file paths the generator rewrites for every strip.
struct SliceFiles {
    std::string index, palette, mask;
};

// The generator's request: both exports pass the same inputs in the same places; the number
// after the three texts of /VNDigitalInfo is 1 in both phases.
SeamSealRequest SeamRequestOf(const GeneratorBlock& block, int direction, const char* src, const char* des,
                              const char* gif, int x, int y, int firstPage, int lastPage, int dataLength,
                              const SliceFiles& files, const char* stampText, const char* secondText,
                              const char* sealText, const std::string& signerName, int xrefStream,
                              const char* signTime) {
    SeamSealRequest rq;
    rq.block = block;
    rq.sourcePath = Text(src);
    rq.preparedPath = Text(des);
    rq.sealPicturePath = Text(gif);
    rq.direction = direction;
    rq.anchorX = x;
    rq.anchorY = y;
    rq.firstPage = firstPage;
    rq.lastPage = lastPage;
    rq.dataLength = dataLength;
    rq.indexPath = files.index;
    rq.palettePath = files.palette;
    rq.maskPath = files.mask;
    rq.stampText = Text(stampText);
    rq.serialText = Text(secondText);
    rq.ownerText = Text(sealText);
    rq.digitalInfoNumber = 1;
    rq.signerName = signerName;
    rq.xrefStreamFlag = xrefStream;
    rq.signingTime = Text(signTime);
    return rq;
}

using Call = PerforationSignatureCall;

// The certificate step: the roads that read no certificate give the caller's seal text as the
// signer name (argument 18 only); the others read it into `signerName` and copy it out.
int CertificateStep(const Call& c, SignRequest& request, int savedMode, port::Markup& options,
                    char (&signerName)[128], port::CertContextPtr& cert, bool& sm2, LogHookProc log) {
    const int nOutMode = request.outMode;
    if (nOutMode == QL_OUT_OUTURL || nOutMode >= 100) {
        CopyOut(c.signerOut, Text(c.sealText));
        return QL_NEWSIGN_OK;
    }
    bool ok = false;
    if (savedMode == QL_SIGMODE_PFX_IN_PIN) {
        request.signatureMode = 0;
        std::string path;
        Secret password;
        if (!SplitPfxPin(request.pin.c_str(), path, password)) return QL_NEWSIGN_PFX_PIN_WITHOUT_SEPARATOR;
        ok = ReadCertByPfxPathPassword(path.c_str(), signerName, cert, password.c_str()) == 0;
    } else {
        // Every other case, out mode 3 included: the SM2 reader, then the certificate reader.
        int rc = ReadCertSm2(options, signerName, cert, request.pin.c_str());
        if (rc == 0) {
            ok = true;
            sm2 = true;
        } else if (rc == 2015) {
            ok = ReadCert(signerName, options, cert, request.pin.c_str(), &request.keySource) == 0;
        }
    }
    if (!ok) {
        log("%s...5:certificate not read", kName);
        return QL_NEWSIGN_CERTIFICATE_NOT_READ;
    }
    CopyOut(c.signerOut, std::string(signerName, strnlen(signerName, sizeof signerName)));
    return QL_NEWSIGN_OK;
}

int Run(const Call& c, LogHookProc log) {
    // The one request of the call: the steps read and change it, and the host's block receives
    // the changes however the call ends.
    SignRequest request(*c.p, c.pin, c.dataLength);
    WriteBackOnExit writeBack(request, *c.p);
    log("%s...1:%d:%d:%d:%d:%d:%d-%d:%u", kName, request.signatureMode, request.keyType, request.keySource,
        request.outMode, c.direction, c.startPage, c.endPage, port::TickCount());
    port::Markup options;
    if (!ParseSignOptions(options, c.optionsText)) {
        log("%s...1:option text refused (not XML, or too long)", kName);
        return QL_NEWSIGN_SIGNER_FAILED;
    }
    // 2. The strips' seal files: the generator cuts and converts every strip itself.
    TempFiles temps;
    SliceFiles slices;
    if (!temps.Make(slices.index) || !temps.Make(slices.mask) || !temps.Make(slices.palette))
        return QL_NEWSIGN_NO_TEMPORARY_NAME;

    // 3. The linearization test.
    const int xrefStream = LinearizedXRefStreamFlag(c.src, options);
    log("%s...3:%d:%u", kName, xrefStream, port::TickCount());

    // 4. The out mode, and with out mode 2 the QR-code step (`ConfirmQrKey`, over the seal text).
    std::string outMode;
    if (FindOption(options, "outmode", outMode)) request.outMode = LeadingInt(outMode);
    char signerName[128] = {};
    QrIdentity qrIdentity;
    bool qrNotRsa = false;
    if (request.outMode == QL_OUT_MULTIFILE) {
        int notRsaFlag = 0;
        if (int rc = ConfirmQrKey(request, c.sealText, qrIdentity, notRsaFlag, signerName)) {
            log("%s...4:QR-code step not confirmed %d", kName, rc);
            return QL_NEWSIGN_QR_STEP_FAILED;
        }
        qrNotRsa = notRsaFlag == 1;
    }

    // 5. The certificate.
    const int savedMode = request.signatureMode;
    port::CertContextPtr cert;
    bool sm2 = false;
    if (request.outMode == QL_OUT_MULTIFILE) {
        // The QR-code key decides the road; no certificate is read.
        if (qrNotRsa) {
            AppendOption(options, "SM2", "201");
            AppendOption(options, "PWD", "");
        }
    } else if (int rc = CertificateStep(c, request, savedMode, options, signerName, cert, sm2, log)) {
        return rc;
    }
    log("%s...5:%d:%u", kName, sm2 ? 1 : 0, port::TickCount());

    // 6. Pass 1: the output path receives the prepared file.
    int windowOffset = 0;
    {
        const SeamSealRequest rq = SeamRequestOf(
            GeneratorBlockOf(request), c.direction, c.src, c.des, c.gif, c.x, c.y, c.startPage, c.endPage,
            request.dataLength, slices, c.stampText, c.secondText, c.sealText,
            std::string(signerName, strnlen(signerName, sizeof signerName)), xrefStream, c.signTime);
        SiblingObjectSource reader(c.reader);
        MarkupGeneratorOptions view(options);
        int rc = PrepareSeamSealUpdate(rq, reader, view, windowOffset);
        if (rc != 0) {
            log("%s...6:pass 1 failed %d", kName, rc);
            return QL_NEWSIGN_GENERATOR_FAILED;
        }
    }
    log("%s...6:%d:%u", kName, windowOffset, port::TickCount());

    // 7. The multi-file list of the QR-code road.
    if (request.outMode == QL_OUT_MULTIFILE) {
        int rc = RunMultiFileStep(options, request, c.des, qrIdentity, qrNotRsa, GetQRCodeSign, cert);
        if (rc != 0) return rc;
    }

    // 8. The SM2 window; once written, its side file stays for the host.
    std::string sideFile;
    if (!temps.Make(sideFile)) return QL_NEWSIGN_NO_TEMPORARY_NAME;
    if (sm2) {
        int rc = WriteSm2WindowStep(options, request, *c.p, sideFile, c.des);
        if (rc != QL_NEWSIGN_OK) return rc;
        temps.Keep(sideFile);
    }

    // 9. The signature.
    std::string contentFile;
    if (!temps.Make(contentFile)) return QL_NEWSIGN_NO_TEMPORARY_NAME;
    if (savedMode == QL_SIGMODE_PFX_IN_PIN) {
        std::string path;
        Secret password;
        if (!SplitPfxPin(request.pin.c_str(), path, password) ||
            SignByPfxPathPassword({c.des, contentFile.c_str(), &request, 0}, path.c_str(), password.c_str()) != 0) {
            log("%s...9:PFX signer failed", kName);
            return QL_NEWSIGN_PFX_PATH_SIGNER_FAILED;
        }
    } else if (sm2) {
        int rc = SignByCreatedCert(request, contentFile.c_str(), cert, c.des);
        if (rc != 0) {
            log("%s...9:signer failed %d", kName, rc);
            return rc;
        }
    } else if (SignPrepared(request, cert, contentFile.c_str(), options, c.des) != 0) {
        log("%s...9:signer failed", kName);
        return QL_NEWSIGN_SIGNER_FAILED;
    }
    log("%s...9:%u", kName, port::TickCount());

    // 10. Pass 2 into a temporary file.
    port::DeleteFile(slices.index);
    port::DeleteFile(slices.mask);
    port::DeleteFile(slices.palette);
    std::string signedFile;
    if (!temps.Make(signedFile)) return QL_NEWSIGN_NO_TEMPORARY_NAME;
    if (int rc = SpliceSeamSealUpdate(GeneratorBlockOf(request), c.des, contentFile, windowOffset, signedFile,
                                      WindowForm::Hex)) {
        log("%s...10:pass 2 failed %d", kName, rc);
        return QL_NEWSIGN_GENERATOR_FAILED;
    }

    // 11. The seal picture check.
    if (CheckPicture(Text(c.gif).c_str()) != 0) {
        log("%s...11:seal picture check failed", kName);
        return QL_NEWSIGN_PICTURE_CHECK_FAILED;
    }

    // 12. The signed file replaces the prepared file at the output path.
    return PutSignedFile(temps, signedFile, contentFile, c.des, c.contentsOut, kName, 12);
}

}  // namespace

int PerforationSignature(const PerforationSignatureCall& call) {
    LogHookProc log = GetLogHook();
    if (!call.p || !call.src || !call.des) {
        log("%s...1:missing argument", kName);
        return QL_NEWSIGN_SIGNER_FAILED;
    }
    return Run(call, log);
}

int MergePerforationSignature(const MergePerforationSignatureCall& c) {
    if (!c.src) return QL_NEWSIGN_SIGNER_FAILED;
    MergePrepare prepare = [&c](const SignRequest& request, port::Markup& options, int& windowOffset) {
        LogHookProc log = GetLogHook();
        TempFiles temps;
        SliceFiles slices;
        if (!temps.Make(slices.index) || !temps.Make(slices.mask) || !temps.Make(slices.palette))
            return int(QL_NEWSIGN_NO_TEMPORARY_NAME);
        const int xrefStream = LinearizedXRefStreamFlag(c.src, options);
        log("%s...3:%d:%u", kMergeName, xrefStream, port::TickCount());
        // The first phase's name buffer holds 127 bytes: the name is cut as the readers cut it.
        std::string signer = Text(c.signerName);
        TruncateAnsi(signer, kSignerNameSize - 1);
        const SeamSealRequest rq = SeamRequestOf(
            GeneratorBlockOf(request), c.direction, c.src, c.des, c.gif, c.x, c.y, c.startPage, c.endPage,
            c.dataLength, slices, c.stampText, c.secondText, c.sealText, signer, xrefStream, c.signTime);
        SiblingObjectSource reader(c.reader);
        MarkupGeneratorOptions view(options);
        int rc = PrepareSeamSealUpdate(rq, reader, view, windowOffset);
        if (rc != 0) {
            log("%s...4:pass 1 failed %d", kMergeName, rc);
            return int(QL_NEWSIGN_GENERATOR_FAILED);
        }
        return int(QL_NEWSIGN_OK);
    };
    return RunMergeFlow({kMergeName, c.des, c.signatureFile, c.optionsText}, prepare);
}

}  // namespace ql
