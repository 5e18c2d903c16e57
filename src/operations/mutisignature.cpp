#include "operations/mutisignature.h"

#include <cstring>
#include <string>
#include <vector>

#include "signing/signer.h"
#include "foundation/encodings.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "seal/picture.h"
#include "seal/sealimage.h"
#include "foundation/signparam.h"
#include "foundation/tmpfiles.h"
#include "certs/certreader.h"
#include "crypto/digests.h"
#include "signers/pfxsigners.h"
#include "crypto/secrets.h"
#include "certs/signername.h"
#include "certs/sm2reader.h"
#include "operations/multifilestep.h"
#include "operations/signsteps.h"
#include "operations/sm2windowstep.h"
#include "signers/createcert.h"
#include "pdfgen/signgen.h"
#include "pdfgen/linearized.h"
#include "port/clock.h"
#include "port/files.h"
#include "services/qrcodeentries.h"
#include "services/websignatureroad.h"
#include "quillora/Quillora.h"

namespace ql {
namespace {

// What each multi-signature export does differently over the one flow.
struct MutiSignatureVariant {
    const char* name;
    SignGenerator generator;
    bool outModeStep;        // step 5: "outmode"/"outurl", the hash check and what follows it
    bool writesOutMode;      // the out mode of step 5 lives in the block (else a value of its own)
    bool webSignatureRoad;   // step 5 goes on with the web-signature road instead of the QR step
    bool keySourcePresets;   // step 7 reads nIsDemo (the presets and the online application)
    bool pfxInPin;           // nSignatureMode 101: "path|password" in the PIN (step 8, step 15)
    bool resetsPfxMode;      // … and nSignatureMode becomes 0 in the block for the generator
    bool handoff1012;        // step 7: out mode 1012 keeps the host's text as the signer name
    bool otherKeySources;    // step 8: the PFX file, key-CSP and built-in branches
    bool multiFile;          // step 9.2
    bool pictureCheck;       // step 19
    bool rightEdgeSeal;      // step 3: at the start page's right edge, centred on nY
    // The find-text export's differences (the defaults are the multi-signature export's).
    bool outUrlTest = true;          // step 5: without "outurl" after "outmode" the out mode is 0
    bool hashCheck = true;           // step 5.1
    int presetFirst = 10000, presetLast = 19999;  // step 7: key sources taking the host's name
    bool signMode1011 = false;       // step 6: option "signmode" = "1011" opens a certificate road
    bool builtinFallback = true;     // step 8: any other SM2-reader answer with key source 1
    bool foundText = false;          // step 3: the host's positions (centred) instead of one rectangle;
                                     // /Name the name the certificate step produced, else argument 14
};

const MutiSignatureVariant kMutiSignature{"VN_SignPDF_New_MutiSignature", SignGenerator::Normal, true, true, false,
                                          true, true, true, true, true, true, true, false};
const MutiSignatureVariant kMutiSignature2{"VN_SignPDF_New_MutiSignature2", SignGenerator::Opaque, true, false, true,
                                           false, true, false, true, false, false, false, false};
const MutiSignatureVariant kMutiSignatureDalvera{"VN_SignPDF_New_MutiSignature_Dalvera", SignGenerator::Regional,
                                                 false, true, false, true, false, false, false, true, false, true,
                                                 true};
MutiSignatureVariant FindTextVariant() {
    MutiSignatureVariant v{"VN_SignPDF_New_FindTXTSignature", SignGenerator::FoundText, true, true, false, true, true,
                           true, false, true, true, true, false};
    v.outUrlTest = false;
    v.hashCheck = false;
    v.presetFirst = v.presetLast = 10000;
    v.signMode1011 = true;
    v.builtinFallback = false;
    v.foundText = true;
    return v;
}
const MutiSignatureVariant kFindTXTSignature = FindTextVariant();

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// A text the host left in one of its buffers (NUL-terminated; read up to 64 KiB at most).
std::string HostText(const char* s) { return s ? std::string(s, strnlen(s, 65536)) : std::string(); }

// A log line for an input that is no file at all (a FIFO, a device, a folder): it is refused
// before a byte is read, and the step's code says no more than that the input was not read.
void LogNotAFile(LogHookProc log, const char* kName, const char* step, const char* what, const std::string& path) {
    if (const char* kind = port::NonRegularKind(path)) log("%s...%s:the %s is %s, not a file; refused", kName, step, what, kind);
}

using Call = MutiSignatureCall;

// Step 5.1: the hash check of the source (the only step that reads a whole file into memory);
// `digestHex` receives the SHA-1 digest of the hashed bytes as lower-case hex.
int HashCheck(const Call& c, const SignRequest& request, const char* kName, TempFiles& temps, LogHookProc log,
              std::string& digestHex) {
    std::string copy;
    if (!temps.Make(copy)) return QL_NEWSIGN_NO_TEMPORARY_NAME;
    if (!port::CopyFile(c.src, copy)) return QL_NEWSIGN_HASH_CHECK_FAILED;
    std::string bytes;
    bool read = port::ReadWholeFile(copy, bytes);
    port::DeleteFile(copy);
    if (!read) return QL_NEWSIGN_HASH_CHECK_FAILED;
    const long long n = request.SignedLength(static_cast<long long>(bytes.size()));
    if (n < 0) return QL_NEWSIGN_HASH_CHECK_FAILED;
    unsigned char digest[20];
    unsigned digestLength = 0;
    if (CalcSHA1Digest(bytes.data(), static_cast<int>(n), digest, &digestLength) != 0) return QL_NEWSIGN_HASH_CHECK_FAILED;
    static const char kHex[] = "0123456789abcdef";
    digestHex.clear();
    for (unsigned i = 0; i < digestLength && i < sizeof digest; ++i) {
        digestHex += kHex[digest[i] >> 4];
        digestHex += kHex[digest[i] & 15];
    }
    log("%s...5.1:%u", kName, port::TickCount());
    return QL_NEWSIGN_OK;
}

// Step 5.1.1: the QR-code dialog of the government service (`ConfirmQrKey`) over the seal text
// (`info3`).
int QrCodeStep(const Call& c, SignRequest& request, const char* kName, LogHookProc log, QrIdentity& identity,
               bool& notRsa, char (&signerName)[128]) {
    int notRsaFlag = 0;
    if (const int rc = ConfirmQrKey(request, c.info3, identity, notRsaFlag, signerName)) {
        log("%s...5.1.1:QR-code step not confirmed %d", kName, rc);
        return QL_NEWSIGN_QR_STEP_FAILED;
    }
    notRsa = notRsaFlag == 1;
    log("%s...5.1.1:%d:%u", kName, notRsaFlag, port::TickCount());
    return QL_NEWSIGN_OK;
}

// The seal rectangle of the regional export: at the right edge of the start page, centred on nY.
SealRect RightEdgeSeal(const Call& c, int width, int height) {
    int pageWidth = 0, pageHeight = 0;
    SiblingObjectSource reader(c.reader);
    reader.PageSize(c.startPage, pageWidth, pageHeight);  // an unknown page fails pass 1
    const int h = height / 2;
    return {pageWidth - width, c.y - h, pageWidth, c.y + h};
}

int Run(const Call& c, const MutiSignatureVariant& v, LogHookProc log) {
    const char* kName = v.name;
    // The one request of the call: the steps read and change it, and the host's block receives
    // the changes however the call ends.
    SignRequest request(*c.p, c.pin, c.dataLength);
    WriteBackOnExit writeBack(request, *c.p);
    log("%s...1:%s:%d:%d:%d:%s:%d:%d:%u", kName, request.userId.c_str(), request.timeStamp.source,
        request.signatureMode, request.keyType, Text(c.info1).c_str(), request.keySource, request.outMode,
        port::TickCount());
    port::Markup options;
    if (!ParseSignOptions(options, c.optionsText)) {
        log("%s...1:option text refused (not XML, or too long)", kName);
        return QL_NEWSIGN_SIGNER_FAILED;
    }
    // A PFX applied for online (key sources -6 and -7) is the call's own: it is deleted on every
    // path, not only after signing.
    struct AppliedPfx {
        port::Markup& options;
        bool active = false;
        ~AppliedPfx() {
            std::string pfx;
            if (active && FindOption(options, "pfxfilepath", pfx) && !pfx.empty()) port::DeleteFile(pfx);
        }
    } appliedPfx{options};
    TempFiles temps;
    std::string idxFile, maskFile, paletteFile;
    if (!temps.Make(idxFile) || !temps.Make(maskFile) || !temps.Make(paletteFile)) return QL_NEWSIGN_NO_TEMPORARY_NAME;

    // 2. The seal picture.
    int width = 0, height = 0;
    if (MakeSealFiles(Text(c.gif).c_str(), idxFile.c_str(), maskFile.c_str(), paletteFile.c_str(),
                                       &width, &height) != 0) {
        LogNotAFile(log, kName, "2", "seal picture", Text(c.gif));
        log("%s...2:seal picture not decoded", kName);
        return QL_NEWSIGN_SEAL_NOT_DECODED;
    }
    log("%s...2:%d:%d:%u", kName, width, height, port::TickCount());

    // 3. The seal rectangle, or the found positions (centred in the host's array, where they stay
    // whatever follows).
    const SealRect rect = v.rightEdgeSeal ? RightEdgeSeal(c, width, height)
                                          : PlaceSeal(c.x, c.y, c.posType, width, height);
    std::vector<TextSignPosition> positions;
    if (v.foundText) {
        const HostPositions host = ReadHostPositions(c.positions);
        if (c.centring == 1) CentreFoundTextPositions(host.data, host.count, width, height);
        if (host.count > 0) positions.assign(host.data, host.data + host.count);
        log("%s...3:%zu positions, centring %d", kName, positions.size(), c.centring);
    }
    const int x1 = rect.x1, y1 = rect.y1;
    const int xrefStream = LinearizedXRefStreamFlag(c.src, options);
    log("%s...3:%d:%d:%d:%u", kName, x1, y1, xrefStream, port::TickCount());
    log("%s...4:%u", kName, port::TickCount());

    // 5. The out mode, and with it the hash check and the QR-code step.
    QrIdentity qrIdentity;  // empty and an RSA key kind unless the QR-code step ran
    bool qrNotRsa = false;
    // The out mode the steps below read: the request's (the host's block receives it), or
    // (MutiSignature2) a value of the flow's own, the request's out mode staying the block's.
    int outModeValue = v.writesOutMode ? request.outMode : 0;
    int& nOutMode = v.writesOutMode ? request.outMode : outModeValue;
    std::string outMode, signMode;
    char signerName[128] = {};
    port::CertContextPtr cert;
    bool sm2 = false;
    WebSignature web;
    bool webWindow = false;  // the web road's combined bytes go into the GM window; no steps 7 and 8
    const bool outModeGiven = v.outModeStep && FindOption(options, "outmode", outMode);
    // 6. "signmode" is looked for after "outmode" (from the start only when there is none).
    if (v.signMode1011 && !(outModeGiven ? FindNextOption(options, "signmode", signMode)
                                         : FindOption(options, "signmode", signMode)))
        signMode.clear();
    if (outModeGiven) {
        nOutMode = LeadingInt(outMode);
        std::string outUrl;
        if (v.outUrlTest && !FindNextOption(options, "outurl", outUrl)) nOutMode = 0;
        try {
            std::string digestHex;
            int rc = v.hashCheck ? HashCheck(c, request, kName, temps, log, digestHex) : int(QL_NEWSIGN_OK);
            if (rc != QL_NEWSIGN_OK) return rc;
            if (v.webSignatureRoad) {
                // 5.2. to 5.6. The signature and its certificate from the signing address.
                rc = FetchWebSignature(outUrl, digestHex, kName, web);
                if (rc != kWebSignatureOk) return rc;
                CopyOut(c.signerOut, web.signerName);
                WriteSignerName(signerName, sizeof signerName, web.signerName);
                cert = web.cert;
                sm2 = true;
                if (nOutMode == QL_OUT_OUTURL) {
                    AppendOption(options, "SM2", "1");
                    AppendOption(options, "PWD", "");
                    webWindow = true;
                }
                log("%s...5.6:%d:%u", kName, nOutMode, port::TickCount());
            }
            if (nOutMode == QL_OUT_MULTIFILE) {
                rc = QrCodeStep(c, request, kName, log, qrIdentity, qrNotRsa, signerName);
                if (rc != QL_NEWSIGN_OK) return rc;
            }
        } catch (...) {
            return v.hashCheck ? QL_NEWSIGN_HASH_STEP_EXCEPTION : QL_NEWSIGN_SIGNER_FAILED;
        }
    }
    log("%s...6:%d:%u", kName, nOutMode, port::TickCount());

    // 7. and 8. The certificate.
    const int savedMode = request.signatureMode;
    bool readCertificate = false;
    const int isDemo = v.keySourcePresets ? request.keySource : 0;
    // The name the certificate step produced, for a generator that reads argument 14 (found text).
    std::string producedName;
    if (webWindow) {
        // The web road gave the certificate and the name.
    } else if (nOutMode == QL_OUT_MULTIFILE) {
        // The QR-code key decides the road; no certificate is read.
        if (qrNotRsa) {
            AppendOption(options, "SM2", "201");
            AppendOption(options, "PWD", "");
            if (v.foundText) {  // the QR step's name goes to argument 14 and becomes /Name there
                producedName.assign(signerName, strnlen(signerName, sizeof signerName));
                CopyOut(c.signerOut, producedName);
            }
        }
    } else if (nOutMode == QL_OUT_OUTURL || nOutMode == QL_OUT_QRCODE || nOutMode >= 100 ||
               (isDemo >= v.presetFirst && isDemo <= v.presetLast)) {
        CopyOut(c.signerOut, Text(c.info3));
        producedName = Text(c.info3);
        if (v.handoff1012 && nOutMode == QL_OUT_HANDOFF_1012) {
            std::string head = Text(c.info3).substr(0, 127);
            std::memcpy(signerName, head.data(), head.size());
        }
    } else if (isDemo == QL_KEY_ONLINE_APPLY_A || isDemo == QL_KEY_ONLINE_APPLY_B) {
        AppendOption(options, "username", request.userName);
        AppendOption(options, "userid", request.userId);
        int demo = request.keySource;
        int rc = ReadCert(signerName, options, cert, request.pin.c_str(), &demo);
        appliedPfx.active = true;  // whatever the answer: a PFX issued on the way goes at the end
        if (rc != 0) {
            log("%s...7:online certificate not read %d", kName, rc);
            return rc;
        }
        if (v.foundText) {  // every road that yields a name hands it to argument 14 there
            producedName.assign(signerName, strnlen(signerName, sizeof signerName));
            CopyOut(c.signerOut, producedName);
        }
    } else {
        readCertificate = true;
    }
    log("%s...7:%u", kName, port::TickCount());

    if (readCertificate) {
        int demo = request.keySource;
        bool ok = false;
        // The certificate through the key's CSP, over a copy of the options (wiped when it goes:
        // the options may hold the PIN).
        auto readByKeyCsp = [&] {
            port::Markup copy;
            std::string text = options.Doc();
            copy.SetDoc(text);
            WipeSecret(text);
            return ReadCertByKeyCsp(request.pin.c_str(), copy, cert) == 0;
        };
        if (v.pfxInPin && savedMode == QL_SIGMODE_PFX_IN_PIN) {
            if (v.resetsPfxMode) request.signatureMode = 0;
            std::string path;
            Secret password;
            if (!SplitPfxPin(request.pin.c_str(), path, password)) return QL_NEWSIGN_PFX_PIN_WITHOUT_SEPARATOR;
            ok = ReadCertByPfxPathPassword(path.c_str(), signerName, cert, password.c_str()) == 0;
            if (!ok) LogNotAFile(log, kName, "8", "PFX file", path);
        } else if (v.signMode1011 && signMode == "1011") {
            ok = ReadCert(signerName, options, cert, request.pin.c_str(), &demo) == 0;
            if (!ok) {
                ok = readByKeyCsp();
                if (ok && request.keySource == QL_KEY_PFX_FILE) AppendOption(options, "pwd", request.pin.Text());
            }
        } else if (v.otherKeySources && request.keySource == QL_KEY_PFX_FILE) {
            ok = ReadCert(signerName, options, cert, request.pin.c_str(), &demo) == 0;
            if (ok) AppendOption(options, "pwd", request.pin.Text());
            if (!ok) LogNotAFile(log, kName, "8", "PFX file", OptionText(options, "pfxfilepath"));
        } else {
            int rc = ReadCertSm2(options, signerName, cert, request.pin.c_str());
            if (rc == 0) {
                ok = true;
                sm2 = true;
            } else if (rc == 2015) {
                ok = ReadCert(signerName, options, cert, request.pin.c_str(), &demo) == 0;
            } else if (!v.otherKeySources) {
                // MutiSignature2: the SM2 reader or the certificate reader, nothing else.
            } else if (rc == 2016) {
                ok = readByKeyCsp();
                if (ok && v.foundText && request.keySource == QL_KEY_PFX_FILE)
                    AppendOption(options, "pwd", request.pin.Text());
            } else if (v.builtinFallback && request.keySource == QL_KEY_BUILTIN_PFX) {
                ok = ReadCert(signerName, options, cert, request.pin.c_str(), &demo) == 0;
            }
        }
        if (!ok) {
            log("%s...8:certificate not read", kName);
            return QL_NEWSIGN_CERTIFICATE_NOT_READ;
        }
        producedName.assign(signerName, strnlen(signerName, sizeof signerName));
        CopyOut(c.signerOut, producedName);
    }
    log("%s...8:%u", kName, port::TickCount());

    // 9. Pass 1: the output path receives the prepared file.
    int windowOffset = 0;
    SignUpdateRequest rq = PrepareRequestOf(c, GeneratorBlockOf(request),
                                            SealFiles{idxFile, paletteFile, maskFile, width, height}, rect,
                                            signerName, xrefStream);
    if (v.foundText) {
        rq.positions = std::move(positions);
        // /Name: the name this call produced (its own length), else what the host left in
        // argument 14; never a shorter name over the tail of a longer one.
        rq.signerName = !producedName.empty() ? producedName : HostText(c.signerOut);
    }
    int rc = kGenerateFileFailed;
    {
        SiblingObjectSource reader(c.reader);
        MarkupGeneratorOptions view(options);
        rc = PrepareSignUpdate(rq, reader, view, windowOffset, v.generator);
    }
    if (rc != 0) {
        log("%s...9:pass 1 failed %d", kName, rc);
        return QL_NEWSIGN_GENERATOR_FAILED;
    }
    log("%s...9:%d:%u", kName, windowOffset, port::TickCount());
    if (v.multiFile && nOutMode == QL_OUT_MULTIFILE) {
        // 9.2. The multi-file list; the QR-code step (when it ran) gave the identity and key kind.
        rc = RunMultiFileStep(options, request, c.des, qrIdentity, qrNotRsa, GetQRCodeSign, cert);
        if (rc != 0) return rc;
    }

    // 10. to 12. The SM2 window.
    std::string sideFile;
    if (!temps.Make(sideFile)) return QL_NEWSIGN_NO_TEMPORARY_NAME;
    log("%s...10:%u", kName, port::TickCount());
    if (sm2) {
        // 11. and 12. The GM signature window; once written, its side file stays for the host.
        rc = WriteSm2WindowStep(options, request, *c.p, sideFile, c.des, webWindow ? &web.combined : nullptr);
        if (rc != QL_NEWSIGN_OK) return rc;
        temps.Keep(sideFile);
    }

    // 13. to 16. The signature.
    std::string contentFile;
    if (!temps.Make(contentFile)) return QL_NEWSIGN_NO_TEMPORARY_NAME;
    WindowForm windowForm = WindowForm::Hex;  // what the content file holds: the signer says
    log("%s...13:%u", kName, port::TickCount());
    if (v.pfxInPin && savedMode == QL_SIGMODE_PFX_IN_PIN) {
        std::string path;
        Secret password;
        if (!SplitPfxPin(request.pin.c_str(), path, password)) return QL_NEWSIGN_SIGNER_FAILED;
        rc = SignByPfxPathPassword({c.des, contentFile.c_str(), &request, 0}, path.c_str(), password.c_str());
        if (rc != 0) {
            log("%s...15:PFX signer failed %d", kName, rc);
            return QL_NEWSIGN_PFX_PATH_SIGNER_FAILED;
        }
    } else if (sm2) {
        // 16.1. The PKCS#7 over the prepared file with its GM window, by a certificate made for
        // the call under the key certificate's name.
        rc = SignByCreatedCert(request, contentFile.c_str(), cert, c.des);
        if (rc != 0) {
            log("%s...16.1:signer failed %d", kName, rc);
            return rc;
        }
    } else {
        rc = SignPrepared(request, cert, contentFile.c_str(), options, c.des, &windowForm);
        if (rc != 0) {
            log("%s...16.2:signer failed %d", kName, rc);
            return QL_NEWSIGN_SIGNER_FAILED;
        }
    }
    log("%s...16:%u", kName, port::TickCount());

    // 17. and 18. Pass 2 into the signed file.
    port::DeleteFile(idxFile);
    port::DeleteFile(maskFile);
    port::DeleteFile(paletteFile);
    std::string signedFile;
    if (!temps.Make(signedFile)) return QL_NEWSIGN_NO_TEMPORARY_NAME;
    rc = SpliceSignUpdate(GeneratorBlockOf(request), c.des, contentFile, windowOffset, signedFile, windowForm,
                          v.generator);
    if (rc != 0) {
        log("%s...18:pass 2 failed %d", kName, rc);
        return QL_NEWSIGN_GENERATOR_FAILED;
    }
    log("%s...18:%u", kName, port::TickCount());

    // 19. The seal picture check.
    if (v.pictureCheck && CheckPicture(Text(c.gif).c_str()) != 0) {
        log("%s...19:seal picture check failed", kName);
        return QL_NEWSIGN_PICTURE_CHECK_FAILED;
    }

    // 20. The signed file replaces the prepared file at the output path.
    return PutSignedFile(temps, signedFile, contentFile, c.des, c.contentsOut, kName, 20);
}

int RunVariant(const MutiSignatureCall& call, const MutiSignatureVariant& v) {
    LogHookProc log = GetLogHook();
    if (!call.p || !call.src || !call.des) {
        log("%s...1:missing argument", v.name);
        return QL_NEWSIGN_SIGNER_FAILED;
    }
    return Run(call, v, log);
}

}  // namespace

int MutiSignature(const MutiSignatureCall& call) { return RunVariant(call, kMutiSignature); }
int MutiSignature2(const MutiSignatureCall& call) { return RunVariant(call, kMutiSignature2); }
int MutiSignatureDalvera(const MutiSignatureCall& call) { return RunVariant(call, kMutiSignatureDalvera); }

int FindTXTSignature(const FindTXTSignatureCall& c) {
    MutiSignatureCall call{c.p,      c.src,  c.des,        c.contentsOut, c.gif,  0,           0,
                           0,        0,      0,            c.reader,      c.dataLength, c.pin, c.info1,
                           c.info3,  c.info2, c.signerName, c.signTime,   1,      c.optionsText};
    call.positions = c.positions;
    call.centring = c.centring;
    return RunVariant(call, kFindTXTSignature);
}

}  // namespace ql
