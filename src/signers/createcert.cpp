/*
 * Signs data in memory, or the leading bytes of a prepared file, with a self-signed certificate
 * made on the spot. All entry points end in CreateCertAndSign, which works in two calls: a null
 * buffer asks for the size, a real buffer receives the message. Each call makes its own
 * certificate, so the message measured is not the message delivered. The file signer then stamps
 * the result and writes the content file last, so a failure in an earlier step returns before that
 * file is written.
 */
#include "signers/createcert.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/encodings.h"
#include "foundation/log.h"
#include "crypto/signaturecontents.h"
#include "certs/signername.h"
#include "signers/signerstamp.h"
#include "signers/tsastamp.h"
#include "port/clock.h"
#include "port/files.h"
#include "port/settings.h"

namespace ql {
namespace {

constexpr int kCreateCertFailed = 2223;
constexpr int kCreatedMessageSizeMargin = 16;

// What a created certificate signs: bytes in memory, or the first `length` bytes of a file, read
// in chunks so memory stays flat in the file size.
struct Signable {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    // A non-null path selects the file form, and `bytes` and `size` are then ignored.
    const char* path = nullptr;
    long long length = 0;
};

bool SignWithCreatedCertificate(const char* pszCommonName, const Signable& data, std::vector<uint8_t>& message) {
    if (!pszCommonName) return false;
    // The limit counts bytes of the ANSI text before conversion, so a name in a double-byte code
    // page reaches it with fewer than 124 characters.
    if (std::strlen(pszCommonName) > static_cast<size_t>(kCreatedCertMaxNameLength)) {
        GetLogHook()("CreateCertAndSignMessage...1:common name longer than %d", kCreatedCertMaxNameLength);
        return false;
    }
    std::string name;
    if (!AnsiToUtf8String(pszCommonName, name)) return false;
    port::SystemTime utc = port::UtcTime();  // the clock the tests can fix
    struct tm t {};
    // struct tm counts years from 1900 and months from 0: March 2025 becomes tm_year 125 and
    // tm_mon 2.
    t.tm_year = utc.year - 1900;
    t.tm_mon = utc.month - 1;
    t.tm_mday = utc.day;
    t.tm_hour = utc.hour;
    t.tm_min = utc.minute;
    t.tm_sec = utc.second;
    // timegm reads the fields as UTC; mktime would shift the validity start by the local time
    // zone.
    time_t now = timegm(&t);
    port::CertContextPtr cert = port::CreateSelfSignedCertificate("CN=" + name, now, CreatedCertificateEnd(now));
    if (!cert) {
        GetLogHook()("CreateCertAndSignMessage...2:certificate not created");
        return false;
    }
    bool signedOk = data.path ? port::SignFileDetached(*cert, data.path, data.length, message)
                              : port::SignMessageDetached(*cert, data.bytes, data.size, message);
    GetLogHook()("CreateCertAndSignMessage...3:%d", signedOk ? 1 : 0);
    return signedOk;
}

int CreateCertAndSign(uint8_t* pMessage, int* pnLength, const char* pszCommonName, const Signable& data) {
    if (!pnLength) return 0;
    std::vector<uint8_t> message;
    if (!SignWithCreatedCertificate(pszCommonName, data, message)) return 0;
    // The size query also creates a certificate and signs in full, because the length is known
    // only from a finished message. A message of 1500 bytes is answered as 1516.
    if (!pMessage) {
        // The size a later call may need: it signs with another new certificate, whose random
        // serial number can take a byte more than this one's.
        *pnLength = static_cast<int>(message.size()) + kCreatedMessageSizeMargin;
        return 1;
    }
    // The sign is tested before the cast, which would turn -1 into a huge size that passes the
    // comparison.
    if (*pnLength < 0 || static_cast<size_t>(*pnLength) < message.size()) {
        GetLogHook()("CreateCertAndSignMessage...4:buffer of %d bytes for %d", *pnLength,
                     static_cast<int>(message.size()));
        *pnLength = static_cast<int>(message.size());
        return 0;
    }
    std::memcpy(pMessage, message.data(), message.size());
    *pnLength = static_cast<int>(message.size());
    return 1;
}

int SignByCreatedCertificate(const SignRequest& request, const char* pszContentFile, const port::CertContextPtr& cert,
                             const char* pszPreparedFile) {
    port::File prepared;
    if (!pszPreparedFile || !pszContentFile || !prepared.Open(pszPreparedFile, port::File::Mode::Read)) return 6;
    const long long size = prepared.Size();
    prepared.Close();
    if (size < 0) return 6;
    const long long length = request.SignedLength(size);
    if (length < 0) {
        GetLogHook()("VN_SignPDF_New_SignPDFMessageByCreateCert...1:length beyond the file");
        return 6;
    }
    // The prepared file still holds the bytes: a failed streamed step was a read failure.
    auto unreadable = [&]() { return port::FileSize(pszPreparedFile) < length; };
    // The limit applies in every signature mode, not just the hashing one; a length of exactly
    // 2147483647 bytes still passes.
    if (length > 0x7FFFFFFF) {
        GetLogHook()("Sign: Calc Hash Fail");
        return 11;
    }
    Signable data;
    data.path = pszPreparedFile;
    data.length = length;
    std::vector<uint8_t> digest;
    if (request.signatureMode == 2) {
        if (!port::DigestFile(port::DigestAlg::Sha1, pszPreparedFile, length, digest) || digest.size() != 20) {
            if (unreadable()) return 6;
            GetLogHook()("Sign: Calc Hash Fail");
            return 11;
        }
        // Clearing the path sends the signing step down its in-memory branch and turns off the
        // file checks after a failure, since the file is no longer read. `data` only points into
        // `digest`, which must therefore outlive both signing calls.
        data = Signable{};
        data.bytes = digest.data();
        data.size = digest.size();
    }

    // Without a certificate the name is empty rather than null, so it passes the null check and
    // the subject text is just "CN=".
    std::string name = cert ? SignerDisplayName(*cert) : std::string();
    int size32 = 0;
    if (!CreateCertAndSign(nullptr, &size32, name.c_str(), data)) {
        // A file that has become shorter than the signed length is answered as 6, to keep it apart
        // from a real signing failure.
        if (data.path && unreadable()) return 6;
        GetLogHook()("Sign: Calc Message Length Fail");
        return kCreateCertFailed;
    }
    std::vector<uint8_t> message(static_cast<size_t>(size32));
    if (!CreateCertAndSign(message.data(), &size32, name.c_str(), data)) {
        if (data.path && unreadable()) return 6;
        GetLogHook()("Sign: Sign Fail");
        return kCreateCertFailed;
    }
    // The buffer was sized with the margin; cutting it to the real length keeps the unused tail
    // out of the stamp and the signature contents.
    message.resize(static_cast<size_t>(size32));

    StampOutcome stamp = StampSignerMessage(request.timeStamp, message);
    // Source 4 goes to the time-stamp library whenever the first attempt left the message
    // unstamped, and a failure there ends the call. With other sources the signature is written
    // without a stamp.
    if (stamp != StampOutcome::Stamped && request.timeStamp.source == 4) {
        if (int code = StampThroughTsaLibrary(message, TsaLibraryRequest::Digest); code != 0) return code;
    }
    // A message too long for the contents and a file that cannot be written both end in 2223.
    if (WriteSignatureContents(pszContentFile, message.data(), message.size()) != kContentsWritten) {
        GetLogHook()("VN_SignPDF_New_SignPDFMessageByCreateCert...6:contents not written");
        return kCreateCertFailed;
    }
    return 0;
}

}  // namespace

time_t CreatedCertificateEnd(time_t now) {
    struct tm t {};
    gmtime_r(&now, &t);
    t.tm_year += 1;
    // The day is changed before timegm, which would otherwise roll a missing 29 February over to 1
    // March: 29 February 2024 gives 1 February 2025.
    if (t.tm_mon == 1 && t.tm_mday == 29) t.tm_mday = 1;
    return timegm(&t);
}

int CreateCertAndSignMessage(uint8_t* pMessage, int* pnLength, const char* pszCommonName, const uint8_t* pData,
                             int nDataLength) {
    // A null pointer is accepted only with length 0, which signs empty data.
    if (nDataLength < 0 || (nDataLength > 0 && !pData)) return 0;
    Signable data;
    data.bytes = pData;
    data.size = static_cast<size_t>(nDataLength);
    return CreateCertAndSign(pMessage, pnLength, pszCommonName, data);
}

int SignByCreatedCert(const SignRequest& request, const char* pszContentFile, const port::CertContextPtr& cert,
                      const char* pszPreparedFile) {
    try {
        return SignByCreatedCertificate(request, pszContentFile, cert, pszPreparedFile);
    } catch (const std::exception& e) {
        GetLogHook()("VN_SignPDF_New_SignPDFMessageByCreateCert...exception:%s", e.what());
    } catch (...) {
        GetLogHook()("VN_SignPDF_New_SignPDFMessageByCreateCert...exception");
    }
    // Reached only after an exception; every normal outcome has returned inside the try block.
    return 6;
}

int SignMessageByCreatedCertOut(const char* szCommonName, const unsigned char* pData, int nDataLength,
                                unsigned char* pBuffer, int* pnLength) {
    int size = 0;
    if (!pnLength || !CreateCertAndSignMessage(nullptr, &size, szCommonName, pData, nDataLength)) {
        GetLogHook()("Sign: Calc Message Length Fail");
        return 4;
    }
    *pnLength = size;
    if (!pBuffer) return 0;
    // The filling call signs with a new certificate; its message must fit what the query said.
    std::vector<uint8_t> message(static_cast<size_t>(size));
    // Goes in as the capacity, margin included, and comes back as the real length, which is what
    // the caller receives.
    int written = size;
    if (!CreateCertAndSignMessage(message.data(), &written, szCommonName, pData, nDataLength)) {
        GetLogHook()("Sign: Sign Fail");
        return 7;
    }
    std::memcpy(pBuffer, message.data(), static_cast<size_t>(written));
    *pnLength = written;
    return 0;
}

}  // namespace ql
