#include "signers/pfxsigners.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/log.h"
#include "certs/builtinpfx.h"
#include "bindings/cipherlib.h"
#include "bindings/pfxresource.h"
#include "crypto/signaturecontents.h"
#include "signers/signerstamp.h"
#include "port/codepage.h"
#include "port/crypto.h"
#include "port/files.h"
#include "port/settings.h"

namespace ql {
namespace {

using port::CertContextPtr;

// How a member decides the number of bytes to sign.
enum class LengthRule {
    Store,  // modes 1 and 2: the argument; any other mode: the whole file
    Other   // mode 0: the whole file; otherwise the argument when >= 1, else the whole file
};

// The failure codes of one member for the shared steps.
struct Codes {
    int exception;
    int noKey;     // the message size could not be obtained
    int signFail;  // signing failed, or a stamp was asked for that cannot be made
    int tooLong;   // the container does not fit SignatureContents
    int writeFail; // the content file could not be written
};

constexpr Codes kStoreCodes{6, 4, 7, 9, 6};
constexpr Codes kPfxCodes{6, 4, 7, 9, 6};
constexpr Codes kResourceCodes{16, 14, 17, 9, 11};

class SignerFailure : public std::exception {
public:
    explicit SignerFailure(const char* what) : what_(what) {}
    const char* what() const noexcept override { return what_; }

private:
    const char* what_;
};

// What a member signs: the first `length` bytes of the prepared file, read in chunks when signed
// (memory stays flat in the file size), or in mode 2 the SHA-1 digest of those bytes.
struct SignInput {
    std::string path;
    long long length = 0;
    bool isDigest = false;
    std::string digest;
};

// Measures the bytes to sign in the prepared file. Throws SignerFailure (the member's exception
// code) when the file cannot be opened or holds fewer bytes than asked.
SignInput PreparedInput(const char* path, LengthRule rule, int mode, int nDataLength) {
    port::File file;
    if (!path || !file.Open(path, port::File::Mode::Read)) throw SignerFailure("prepared file not opened");
    long long size = file.Size();
    if (size < 0) throw SignerFailure("prepared file size not read");
    long long n = size;
    if (rule == LengthRule::Store) {
        n = SignedLength(mode, nDataLength, size);
    } else if (mode != 0 && nDataLength >= 1) {
        n = nDataLength;
    }
    if (n < 0 || n > size) throw SignerFailure("data length outside the prepared file");
    if (n > 0x7FFFFFFF) throw SignerFailure("prepared file too large");
    SignInput input;
    input.path = path;
    input.length = n;
    return input;
}

// The job's request; a job without one fails with the member's exception code.
const SignRequest& RequestOf(const LocalSignJob& job) {
    if (!job.request) throw SignerFailure("no signing request");
    return *job.request;
}

// The bytes the job asks to sign, by the member's length rule.
SignInput JobInput(const LocalSignJob& job, LengthRule rule) {
    return PreparedInput(job.preparedFile, rule, RequestOf(job).signatureMode, job.dataLength);
}

// A streamed step failed: when the prepared file no longer holds its bytes, that is a read
// failure (the member's exception code), not a failure of the step.
void ThrowWhenPreparedUnreadable(const SignInput& input) {
    port::File file;
    if (!file.Open(input.path, port::File::Mode::Read) || file.Size() < input.length)
        throw SignerFailure("prepared file not read");
}

// Mode 2: the SHA-1 digest replaces the data. False when hashing fails.
bool DigestInPlace(SignInput& input) {
    std::vector<uint8_t> digest;
    if (!port::DigestFile(port::DigestAlg::Sha1, input.path, input.length, digest) || digest.size() != 20) {
        ThrowWhenPreparedUnreadable(input);
        return false;
    }
    input.isDigest = true;
    input.digest.assign(digest.begin(), digest.end());
    return true;
}

bool SignInputDetached(port::CertContext& cert, const SignInput& input, std::vector<uint8_t>& message) {
    if (input.isDigest) return port::SignMessageDetached(cert, input.digest.data(), input.digest.size(), message);
    if (port::SignFileDetached(cert, input.path, input.length, message)) return true;
    ThrowWhenPreparedUnreadable(input);
    return false;
}

// Steps 4 to 6 of every member: sign, stamp, write SignatureContents.
int SignStampWrite(const char* fn, port::CertContext& cert, const SignInput& data, const TimeStampFields& timeStamp,
                   const char* contentFile, const Codes& codes) {
    LogHookProc log = GetLogHook();
    if (!cert.AcquirePrivateKey()) {
        log("%s...4: message size not obtained (no private key)", fn);
        return codes.noKey;
    }
    std::vector<uint8_t> message;
    if (!SignInputDetached(cert, data, message)) {
        log("%s...5: signing failed", fn);
        return codes.signFail;
    }
    switch (StampSignerMessage(timeStamp, message)) {
        case StampOutcome::Stamped: log("%s...6: time stamp added", fn); break;
        case StampOutcome::NotStamped: log("%s...6: no time stamp, the plain signature is used", fn); break;
        case StampOutcome::NotAsked: break;
    }
    switch (WriteSignatureContents(contentFile ? contentFile : "", message.data(), message.size())) {
        case kContentsWritten: break;
        case kContentsTooLong:
            log("%s...7: container of %u bytes does not fit the signature window", fn,
                static_cast<unsigned>(message.size()));
            return codes.tooLong;
        case kContentsNotWritten:
            log("%s...7: content file not written", fn);
            return codes.writeFail;
    }
    log("%s...8: done", fn);
    return 0;
}

// Imports PFX bytes: 0 with the certificate, else the member's codes for the two failures.
int Import(const std::string& pfx, const std::string& password, CertContextPtr& cert, int notImported,
           int noCertificate) {
    switch (port::ImportPfx(pfx.data(), pfx.size(), password, cert)) {
        case port::PfxImportResult::Ok: return 0;
        case port::PfxImportResult::NotImported: return notImported;
        case port::PfxImportResult::NoCertificate: return noCertificate;
    }
    return notImported;
}

// The end the three PFX-file signers share: import the PFX (2 not imported, 3 no certificate),
// wipe the password, then sign, stamp and write. `what` names the PFX in the log line.
int ImportSignWrite(const char* fn, const char* what, const std::string& pfx, std::string& password,
                    const SignInput& data, const TimeStampFields& timeStamp, const char* contentFile) {
    CertContextPtr cert;
    int r = Import(pfx, password, cert, 2, 3);
    port::WipeString(password);
    if (r) {
        GetLogHook()("%s...3: %s %s", fn, what, r == 2 ? "not imported" : "holds no certificate");
        return r;
    }
    return SignStampWrite(fn, *cert, data, timeStamp, contentFile, kPfxCodes);
}

std::string AnsiText(const char* utf8) {
    std::string out;
    if (!port::ConvertCodePage(port::kCodePageUtf8, port::AnsiCodePage(), utf8, out)) out = utf8;
    return out;
}

template <typename Body>
int Guarded(const char* fn, int exceptionCode, Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        GetLogHook()("%s exception: %s", fn, e.what());
    } catch (...) {
        GetLogHook()("%s exception", fn);
    }
    return exceptionCode;
}

}  // namespace

int SignByStoreCert(const LocalSignJob& job) {
    static const char fn[] = "VN_SignPDF_New_SignPDFMessageByStoreCert";
    std::string pin;
    int rc = Guarded(fn, kStoreCodes.exception, [&]() -> int {
        const SignRequest& request = RequestOf(job);
        if (!job.options) throw SignerFailure("no options");
        SignOptionsReader& options = *job.options;
        LogHookProc log = GetLogHook();
        SignInput data = JobInput(job, LengthRule::Store);
        if (request.signatureMode == 2 && !DigestInPlace(data)) {
            log("Sign: Calc Hash Fail");
            return 11;
        }
        std::string certInfo;
        options.FindRootChild("pwd", pin);
        options.FindRootChild("certinfo", certInfo);
        CertContextPtr wanted;
        if (!certInfo.empty()) {
            std::string der = Base64DecodeString(certInfo);
            wanted = port::CertContext::FromDer(der.data(), der.size());
            // A certificate was named but cannot be read: no other certificate stands in for it.
            if (!wanted) {
                log("Sign: Not Find Cert");
                return 3;
            }
        }
        port::CertStore store;
        if (!store.OpenMy()) {
            log("Sign: Open Cert Strore Fail %d", 2);
            WritePdfSigLog(AnsiText("打开证书存储区失败"));
            return 2;
        }
        CertContextPtr chosen;
        for (const CertContextPtr& c : store.Certificates()) {
            if (!c->HasKeySpec()) continue;
            if (!wanted || c->SameCertificate(*wanted)) {
                chosen = c;
                break;
            }
        }
        if (!chosen) {
            log("Sign: Not Find Cert");
            return 3;
        }
        if (!chosen->AcquirePrivateKey()) {
            log("%s...3: no private key for the certificate", fn);
            return 30;
        }
        if (!chosen->SetPin(pin)) log("%s...3: the key's provider refused the PIN", fn);
        port::WipeString(pin);
        if (!chosen->PrivateKey()) {
            log("Sign: Sign Fail");
            return 7;
        }
        int r = SignStampWrite(fn, *chosen, data, request.timeStamp, job.contentFile, kStoreCodes);
        if (r == kStoreCodes.noKey) log("Sign: Calc Message Length Fail");
        else if (r == kStoreCodes.signFail) log("Sign: Sign Fail");
        return r;
    });
    port::WipeString(pin);
    return rc;
}

int SignByPfxPathPassword(const LocalSignJob& job, const char* szPfxPath, const char* szPfxPassword) {
    static const char fn[] = "VN_SignPDF_New_SignPDFMessageByPFXPathPwd";
    return Guarded(fn, kPfxCodes.exception, [&]() -> int {
        const SignRequest& request = RequestOf(job);
        SignInput data = JobInput(job, LengthRule::Other);
        std::string pfx;
        if (!szPfxPath || !port::ReadWholeFile(szPfxPath, pfx, 1 << 24)) throw SignerFailure("PFX file not read");
        std::string password = szPfxPassword ? szPfxPassword : "";
        return ImportSignWrite(fn, "PFX", pfx, password, data, request.timeStamp, job.contentFile);
    });
}

int SignByBuiltinPfx(const LocalSignJob& job) {
    static const char fn[] = "VN_SignPDF_New_SignPDFMessageByBuiltinPFX";
    return Guarded(fn, kPfxCodes.exception, [&]() -> int {
        const SignRequest& request = RequestOf(job);
        LogHookProc log = GetLogHook();
        SignInput data = JobInput(job, LengthRule::Other);
        std::string pfx, password;
        if (!ReadBuiltinPfx(pfx, password)) {
            log("%s...3: no built-in PFX configured (BuiltinPfxPath)", fn);
            return 2;
        }
        return ImportSignWrite(fn, "built-in PFX", pfx, password, data, request.timeStamp, job.contentFile);
    });
}

int SignByResourcePfx(const LocalSignJob& job) {
    static const char fn[] = "VN_SignPDF_New_SignPDFMessageByPFX";
    std::string password;
    int rc = Guarded(fn, kResourceCodes.exception, [&]() -> int {
        const SignRequest& request = RequestOf(job);
        LogHookProc log = GetLogHook();
        SignInput data = JobInput(job, LengthRule::Other);
        if (request.signatureMode == 2 && !DigestInPlace(data)) {
            log("%s...2: SHA-1 failed", fn);
            return 11;
        }
        const int keySource = request.keySource;
        const bool fixed = keySource == 106;
        if (!fixed && (keySource < 10000 || keySource > 10999)) {
            log("%s...3: key source %d names no PFX resource", fn, keySource);
            return 1;
        }
        std::string pfx;
        int r = LoadResourcePfx(keySource, false, pfx, password);
        if (r != kResourceOk) {
            log("%s...3: resource step failed %d", fn, r);
            return r;
        }
        CertContextPtr cert;
        if (fixed) {
            r = Import(pfx, password, cert, 22, 13);
        } else {
            r = Import(pfx, password, cert, 12, 13);
            if (r == 12 && port::SettingInt("ResourcePfxRetryBuiltinPassword", 1) != 0 && BuiltinPfxConfigured()) {
                log("%s...4: import failed, retrying with the built-in password", fn);
                std::string builtin = BuiltinPfxPassword();
                r = Import(pfx, builtin, cert, 12, 13);
                port::WipeString(builtin);
            }
        }
        port::WipeString(password);
        if (r) {
            log("%s...4: resource PFX not imported %d", fn, r);
            return r;
        }
        return SignStampWrite(fn, *cert, data, request.timeStamp, job.contentFile, kResourceCodes);
    });
    port::WipeString(password);
    return rc;
}

int SignByPfxFile(const LocalSignJob& job) {
    static const char fn[] = "VN_SignPDF_New_SignPDFMessageByPFXEx";
    std::string password;
    int rc = Guarded(fn, kPfxCodes.exception, [&]() -> int {
        const SignRequest& request = RequestOf(job);
        if (!job.options) throw SignerFailure("no options");
        SignOptionsReader& options = *job.options;
        LogHookProc log = GetLogHook();
        SignInput data = JobInput(job, LengthRule::Other);
        if (request.signatureMode == 2) {
            // The cipher library digests the file by its path; the file is not read here.
            CCipherLibHelper cipher;
            unsigned char digest[20];
            int h = CalcFileSha1WithCipherLib(cipher, job.preparedFile, static_cast<int>(data.length), digest);
            if (h != 0) {
                log("%s...2: cipher-library digest failed %d", fn, h);
                return 10;
            }
            data.isDigest = true;
            data.digest.assign(reinterpret_cast<char*>(digest), 20);
        }
        options.ResetPos();
        std::string pfxPath;
        if (!options.FindRootChild("pfxfilepath", pfxPath)) {
            log("%s...3: no pfxfilepath", fn);
            return 1;
        }
        options.FindRootChild("pwd", password);
        std::string pfx;
        if (!port::ReadWholeFile(pfxPath, pfx, 1 << 24)) {
            log("%s...3: PFX file not opened", fn);
            return 8;
        }
        return ImportSignWrite(fn, "PFX", pfx, password, data, request.timeStamp, job.contentFile);
    });
    port::WipeString(password);
    return rc;
}

}  // namespace ql
