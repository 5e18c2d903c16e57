// VN_SignPDF_New_MutiSignature: one seal on a range of pages, one signature field, signed by the
// key source and road of the parameter block and the options, written to the output path.
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "dispatch/signer.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "foundation/picture.h"
#include "foundation/sealimage.h"
#include "foundation/signparam.h"
#include "foundation/tmpfiles.h"
#include "keys/certreader.h"
#include "keys/digests.h"
#include "keys/pfxsigners.h"
#include "keys/projectname.h"
#include "keys/secrets.h"
#include "keys/sm2reader.h"
#include "pdfgen/signgen.h"
#include "pdfgen/linearized.h"
#include "port/clock.h"
#include "port/files.h"
#include "quillora/Quillora.h"

namespace ql {
namespace {

const char kName[] = "VN_SignPDF_New_MutiSignature";

// NewSignResultCode of this export.
enum MutiSignatureCode {
    kOk = 0,
    kCertificateNotRead = 1,
    kGeneratorFailed = 2,
    kSignerFailed = 3,
    kHashCheckFailed = 11,
    kQrStepFailed = 12,
    kWindowInfoMissing = 100,
    kSm2WindowFailed = 101,
    kPictureCheckFailed = 200,
    kPfxPathSignerFailed = 403,
    kHashStepException = 404,
    kPfxPinWithoutSeparator = 405,
    kSealNotDecoded = 8193,
    kNoTemporaryName = 12289,
    // Not among the original's answers: the signed file could not be put at the output path
    // (it is kept at the path logged, the output path keeps the prepared file).
    kOutputNotWritten = 12290
};

// The temporary files of one call; each is removed when the call ends unless it was handed on.
class TempFiles {
public:
    ~TempFiles() {
        for (const std::string& p : paths_) port::DeleteFile(p);
    }
    bool Make(std::string& path) {
        char buf[260];
        if (GetGuidTmpFileNameBuf("", buf) != 1) return false;
        path = buf;
        paths_.push_back(path);
        return true;
    }
    void Keep(const std::string& path) {
        for (std::string& p : paths_) {
            if (p == path) p.clear();
        }
    }

private:
    std::vector<std::string> paths_;
};

// Copies text into a host buffer without its terminating NUL, as the export always did.
void CopyOut(char* buffer, const std::string& text) {
    if (buffer && !text.empty()) std::memcpy(buffer, text.data(), text.size());
}

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Leading decimal digits of a text (0 when there are none), as the option "outmode" is read.
int LeadingInt(const std::string& text) {
    long v = 0;
    size_t i = 0;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000; ++i) v = v * 10 + (text[i] - '0');
    return static_cast<int>(neg ? -v : v);
}

// Splits "path|password" at its first "|", which must follow at least one character.
bool SplitPfxPin(const char* szPin, std::string& path, std::string& password) {
    std::string pin = Text(szPin);
    size_t bar = pin.find('|');
    if (bar == std::string::npos || bar == 0) return false;
    path = pin.substr(0, bar);
    password = pin.substr(bar + 1);
    return true;
}

struct Call {
    SignPDFParamEx* p;
    const char* src;
    const char* des;
    char* contentsOut;
    const char* gif;
    int x, y, startPage, endPage, posType;
    void* reader;
    int dataLength;
    const char* pin;
    const char* info1;
    const char* info3;
    const char* info2;
    char* signerOut;
    const char* signTime;
    int info4;
    const char* optionsText;
};

// Step 5.1: the hash check of the source (the only step that reads a whole file into memory).
int HashCheck(const Call& c, TempFiles& temps, LogHookProc log) {
    std::string copy;
    if (!temps.Make(copy)) return kNoTemporaryName;
    if (!port::CopyFile(c.src, copy)) return kHashCheckFailed;
    std::string bytes;
    bool read = port::ReadWholeFile(copy, bytes);
    port::DeleteFile(copy);
    if (!read) return kHashCheckFailed;
    size_t n = bytes.size();
    if (c.p->nSignatureMode == 1 || c.p->nSignatureMode == 2) {
        if (c.dataLength < 0 || static_cast<size_t>(c.dataLength) > bytes.size()) return kHashCheckFailed;
        n = static_cast<size_t>(c.dataLength);
    }
    unsigned char digest[20];
    unsigned digestLength = 0;
    if (CalcSHA1Digest(bytes.data(), static_cast<int>(n), digest, &digestLength) != 0) return kHashCheckFailed;
    log("%s...5.1:%u", kName, port::TickCount());
    return kOk;
}

int Run(const Call& c, LogHookProc log) {
    SignPDFParamEx* p = c.p;
    log("%s...1:%s:%d:%d:%d:%s:%d:%d:%u", kName, ParamText(p->szUserId).c_str(), p->nTimeStampSource, p->nSignatureMode, p->nKeyType,
        Text(c.info1).c_str(), p->nIsDemo, p->nOutMode, port::TickCount());
    port::Markup options;
    if (!ParseSignOptions(options, c.optionsText)) {
        log("%s...1:option text is not XML", kName);
        return kSignerFailed;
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
    if (!temps.Make(idxFile) || !temps.Make(maskFile) || !temps.Make(paletteFile)) return kNoTemporaryName;

    // 2. The seal picture.
    int width = 0, height = 0;
    if (VN_SignPDF_New_GetGifFileNames(Text(c.gif).c_str(), idxFile.c_str(), maskFile.c_str(), paletteFile.c_str(),
                                       &width, &height) != 0) {
        log("%s...2:seal picture not decoded", kName);
        return kSealNotDecoded;
    }
    log("%s...2:%d:%d:%u", kName, width, height, port::TickCount());

    // 3. The seal rectangle.
    int x = c.x, y = c.y;
    if (c.posType == 1) {
        x = c.x - width / 2;
        y = c.y - height / 2;
    } else if (c.posType == 2) {
        x = c.x - (7 * width) / 8;
        y = c.y - height / 2;
    }
    const int x1 = x, y1 = y, x2 = x + width, y2 = y + height;
    int xrefStream = 0;
    switch (VN_SignPDF_New_ISFileLinearizedEx(Text(c.src).c_str())) {
        case 1: xrefStream = 1; break;
        case 2: AppendOption(options, "linearized", "2"); break;
        default: break;
    }
    log("%s...3:%d:%d:%d:%u", kName, x1, y1, xrefStream, port::TickCount());
    log("%s...4:%u", kName, port::TickCount());

    // 5. The out mode, and with it the hash check and the QR-code step.
    std::string outMode;
    if (FindOption(options, "outmode", outMode)) {
        p->nOutMode = LeadingInt(outMode);
        std::string outUrl;
        if (!FindNextOption(options, "outurl", outUrl)) p->nOutMode = 0;
        try {
            int rc = HashCheck(c, temps, log);
            if (rc != kOk) return rc;
            if (p->nOutMode == QL_OUT_MULTIFILE) {
                log("%s...5.1.1:QR-code road not available", kName);
                return kQrStepFailed;
            }
        } catch (...) {
            return kHashStepException;
        }
    }
    log("%s...6:%d:%u", kName, p->nOutMode, port::TickCount());

    // 7. and 8. The certificate.
    const int savedMode = p->nSignatureMode;
    char signerName[128] = {};
    port::CertContextPtr cert;
    bool sm2 = false;
    bool readCertificate = false;
    if (p->nOutMode == QL_OUT_MULTIFILE) {
        // The QR step is not part of this build: an RSA key kind, no certificate.
    } else if (p->nOutMode == QL_OUT_OUTURL || p->nOutMode == QL_OUT_QRCODE || p->nOutMode >= 100 ||
               (p->nIsDemo >= 10000 && p->nIsDemo <= 19999)) {
        CopyOut(c.signerOut, Text(c.info3));
        if (p->nOutMode == QL_OUT_HANDOFF_1012) {
            std::string head = Text(c.info3).substr(0, 127);
            std::memcpy(signerName, head.data(), head.size());
        }
    } else if (p->nIsDemo == QL_KEY_ONLINE_APPLY_A || p->nIsDemo == QL_KEY_ONLINE_APPLY_B) {
        AppendOption(options, "username", ParamText(p->szUserName));
        AppendOption(options, "userid", ParamText(p->szUserId));
        int demo = p->nIsDemo;
        int rc = VN_SignPDF_New_ReadCert(signerName, options, cert, c.pin, &demo);
        appliedPfx.active = true;  // whatever the answer: a PFX issued on the way goes at the end
        if (rc != 0) {
            log("%s...7:online certificate not read %d", kName, rc);
            return rc;
        }
    } else {
        readCertificate = true;
    }
    log("%s...7:%u", kName, port::TickCount());

    if (readCertificate) {
        int demo = p->nIsDemo;
        bool ok = false;
        if (savedMode == QL_SIGMODE_PFX_IN_PIN) {
            p->nSignatureMode = 0;
            std::string path, password;
            if (!SplitPfxPin(c.pin, path, password)) return kPfxPinWithoutSeparator;
            ok = VN_SignPDF_New_ReadCertByPFXPathPwd(path.c_str(), signerName, cert, password.c_str()) == 0;
            WipeSecret(password);
        } else if (p->nIsDemo == QL_KEY_PFX_FILE) {
            ok = VN_SignPDF_New_ReadCert(signerName, options, cert, c.pin, &demo) == 0;
            if (ok) AppendOption(options, "pwd", Text(c.pin));
        } else {
            int rc = VN_SignPDF_New_ReadCertSM2(options, signerName, cert, c.pin);
            if (rc == 0) {
                ok = true;
                sm2 = true;
            } else if (rc == 2015) {
                ok = VN_SignPDF_New_ReadCert(signerName, options, cert, c.pin, &demo) == 0;
            } else if (rc == 2016) {
                port::Markup copy;  // wiped when it goes: the options may hold the PIN
                std::string text = options.Doc();
                copy.SetDoc(text);
                WipeSecret(text);
                ok = VN_SignPDF_New_ReadCertByKeyCSP(c.pin, copy, cert) == 0;
            } else if (p->nIsDemo == QL_KEY_BUILTIN_PFX) {
                ok = VN_SignPDF_New_ReadCert(signerName, options, cert, c.pin, &demo) == 0;
            }
        }
        if (!ok) {
            log("%s...8:certificate not read", kName);
            return kCertificateNotRead;
        }
        CopyOut(c.signerOut, std::string(signerName, strnlen(signerName, sizeof signerName)));
    }
    log("%s...8:%u", kName, port::TickCount());

    // 9. Pass 1: the output path receives the prepared file.
    int windowOffset = 0;
    int rc = VN_SignPDF_New_GenerateSignPDFEx(*p, c.src, c.dataLength, c.startPage, c.endPage, width, height, x1, y1,
                                              x2, y2, c.des, idxFile.c_str(), paletteFile.c_str(), maskFile.c_str(),
                                              c.info1, c.info2, c.info3, c.info4, signerName, &windowOffset, c.reader,
                                              xrefStream, 0, nullptr, c.signTime, options);
    if (rc != 0) {
        log("%s...9:pass 1 failed %d", kName, rc);
        return kGeneratorFailed;
    }
    log("%s...9:%d:%u", kName, windowOffset, port::TickCount());
    if (p->nOutMode == QL_OUT_MULTIFILE) {
        log("%s...9.2:multi-file road not available", kName);
        return kCertificateNotRead;
    }

    // 10. to 12. The SM2 window.
    std::string sideFile;
    if (!temps.Make(sideFile)) return kNoTemporaryName;
    log("%s...10:%u", kName, port::TickCount());
    if (sm2) {
        log("%s...12:SM2 window road not available", kName);
        return kSm2WindowFailed;
    }

    // 13. to 16. The signature.
    std::string contentFile;
    if (!temps.Make(contentFile)) return kNoTemporaryName;
    log("%s...13:%u", kName, port::TickCount());
    if (savedMode == QL_SIGMODE_PFX_IN_PIN) {
        std::string path, password;
        if (!SplitPfxPin(c.pin, path, password)) return kSignerFailed;
        rc = VN_SignPDF_New_SignPDFMessageByPFXPathPwd(path.c_str(), password.c_str(), c.des, 0, p, contentFile.c_str());
        WipeSecret(password);
        if (rc != 0) {
            log("%s...15:PFX signer failed %d", kName, rc);
            return kPfxPathSignerFailed;
        }
    } else {
        rc = VN_SignPDF_New_SignPDFMessage(p, cert, contentFile.c_str(), options, c.dataLength, c.des, c.pin);
        if (rc != 0) {
            log("%s...16.2:signer failed %d", kName, rc);
            return kSignerFailed;
        }
    }
    log("%s...16:%u", kName, port::TickCount());

    // 17. and 18. Pass 2 into the signed file.
    port::DeleteFile(idxFile);
    port::DeleteFile(maskFile);
    port::DeleteFile(paletteFile);
    std::string signedFile;
    if (!temps.Make(signedFile)) return kNoTemporaryName;
    rc = VN_SignPDF_New_GenerateSignPDFEx(*p, c.des, c.dataLength, c.startPage, c.endPage, width, height, x1, y1, x2,
                                          y2, contentFile.c_str(), idxFile.c_str(), paletteFile.c_str(),
                                          maskFile.c_str(), c.info1, c.info2, c.info3, 1, signerName, &windowOffset,
                                          c.reader, xrefStream, 1, signedFile.c_str(), c.signTime, options);
    if (rc != 0) {
        log("%s...18:pass 2 failed %d", kName, rc);
        return kGeneratorFailed;
    }
    log("%s...18:%u", kName, port::TickCount());

    // 19. The seal picture check.
    if (CheckPicture(Text(c.gif).c_str()) != 0) {
        log("%s...19:seal picture check failed", kName);
        return kPictureCheckFailed;
    }

    // 20. The signed file replaces the prepared file at the output path. The prepared file goes
    // only once the signed file is in place; when the copy fails, the signed file is kept.
    if (!port::CopyFile(signedFile, std::string(c.des) + ".signing") ||
        !port::MoveFile(std::string(c.des) + ".signing", c.des)) {
        port::DeleteFile(std::string(c.des) + ".signing");
        temps.Keep(signedFile);
        temps.Keep(contentFile);
        log("%s...20:signed file not put at the output path; kept at %s", kName, signedFile.c_str());
        return kOutputNotWritten;
    }
    temps.Keep(contentFile);
    CopyOut(c.contentsOut, contentFile);
    temps.Keep(sideFile);  // made for the SM2 window; an empty name otherwise (no file)
    log("%s...21:%u", kName, port::TickCount());
    return kOk;
}

}  // namespace
}  // namespace ql

QL_API int QL_CDECL VN_SignPDF_New_MutiSignature(
    SignPDFParamEx* pParam, const char* szSrcFileName, const char* szDesFileName, char* szContentsFileName,
    const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage, int nPosType, void* pReaderHandle,
    int nDataLength, const char* szPin, const char* szDigitalInfo1, const char* szDigitalInfo3,
    const char* szDigitalInfo2, char* szSignerName, const char* szSignTime, int nDigitalInfo4,
    const char* szOptions) {
    ql::LogHookProc log = ql::GetLogHook();
    try {
        if (!pParam || !szSrcFileName || !szDesFileName) {
            log("%s...1:missing argument", ql::kName);
            return ql::kSignerFailed;
        }
        ql::ProjectNameSnapshot projectName;  // one project name for every driver binding of the call
        ql::Call call{pParam,       szSrcFileName, szDesFileName, szContentsFileName, szGifFileName, nX,
                      nY,           nStartPage,    nEndPage,      nPosType,           pReaderHandle, nDataLength,
                      szPin,        szDigitalInfo1, szDigitalInfo3, szDigitalInfo2,   szSignerName,  szSignTime,
                      nDigitalInfo4, szOptions};
        return ql::Run(call, log);
    } catch (const std::exception& e) {
        log("%s...exception:%.1000s", ql::kName, e.what());
        return ql::kSignerFailed;
    } catch (...) {
        log("%s...exception", ql::kName);
        return ql::kSignerFailed;
    }
}
