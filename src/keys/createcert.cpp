/*
 * Signs data with a self-signed certificate made anew for every signature.
 * CreateCertAndSignMessage does the work and is called in pairs, first without a buffer for the
 * size and then to fill one; each call makes its own certificate and signs again. The PDF road
 * reads the prepared file, picks the bytes to sign, signs them, adds a time stamp and writes the
 * signature contents. The export at the end offers the same pair of calls to a host with its own
 * data.
 */
#include "keys/createcert.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/encodings.h"
#include "foundation/log.h"
#include "keys/digests.h"
#include "keys/signaturecontents.h"
#include "keys/signername.h"
#include "keys/signerstamp.h"
#include "keys/tsastamp.h"
#include "port/clock.h"
#include "port/files.h"
#include "port/settings.h"

namespace ql {
namespace {

constexpr int kCreateCertFailed = 2223;
constexpr int kCreatedMessageSizeMargin = 16;

bool SignWithCreatedCertificate(const char* pszCommonName, const uint8_t* pData, int nDataLength,
                                std::vector<uint8_t>& message) {
    // Null data is accepted only together with a length of zero.
    if (!pszCommonName || nDataLength < 0 || (nDataLength > 0 && !pData)) return false;
    if (std::strlen(pszCommonName) > static_cast<size_t>(kCreatedCertMaxNameLength)) {
        GetLogHook()("CreateCertAndSignMessage...1:common name longer than %d", kCreatedCertMaxNameLength);
        return false;
    }
    std::string name;
    if (!AnsiToUtf8String(pszCommonName, name)) return false;
    port::SystemTime utc = port::UtcTime();  // the clock the tests can fix
    struct tm t {};
    // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    t.tm_year = utc.year - 1900;
    t.tm_mon = utc.month - 1;
    t.tm_mday = utc.day;
    t.tm_hour = utc.hour;
    t.tm_min = utc.minute;
    t.tm_sec = utc.second;
    // timegm reads the fields as UTC; mktime would shift the time by the local zone.
    time_t now = timegm(&t);
    port::CertContextPtr cert = port::CreateSelfSignedCertificate("CN=" + name, now, CreatedCertificateEnd(now));
    if (!cert) {
        GetLogHook()("CreateCertAndSignMessage...2:certificate not created");
        return false;
    }
    bool signedOk = port::SignMessageDetached(*cert, pData, static_cast<size_t>(nDataLength), message);
    GetLogHook()("CreateCertAndSignMessage...3:%d", signedOk ? 1 : 0);
    return signedOk;
}

// Answers 0 when the contents are written, 6 when the input cannot be read or is too short, 11
// when the digest fails, and kCreateCertFailed when signing or writing fails. A failing time-stamp
// library passes its own code through.
int SignByCreatedCertificate(int nDataLength, const char* pszContentFile, const SignPDFParamEx& param,
                             const port::CertContextPtr& cert, const char* pszPreparedFile) {
    std::string data;
    if (!pszPreparedFile || !pszContentFile || !port::ReadWholeFile(pszPreparedFile, data)) return 6;
    // Modes 1 and 2 sign only the first nDataLength bytes of the file. The other modes sign all of
    // it and ignore the length.
    if (param.nSignatureMode == 1 || param.nSignatureMode == 2) {
        if (nDataLength < 0 || static_cast<size_t>(nDataLength) > data.size()) {
            GetLogHook()("VN_SignPDF_New_SignPDFMessageByCreateCert...1:length beyond the file");
            return 6;
        }
        data.resize(static_cast<size_t>(nDataLength));
    }
    unsigned char digest[20];
    unsigned digestLen = 0;
    // Computed in every mode, so a digest failure ends the signing even where the digest is not
    // used afterwards.
    if (CalcSHA1Digest(data.data(), static_cast<int>(data.size()), digest, &digestLen) != 0) {
        GetLogHook()("Sign: Calc Hash Fail");
        return 11;
    }
    // In mode 2 the digest replaces the data, so the message signs the digest bytes and not the
    // document bytes.
    if (param.nSignatureMode == 2) data.assign(reinterpret_cast<char*>(digest), digestLen);

    // Only the display name is taken from the given certificate; the signing key belongs to the
    // newly created one. Without a certificate the name is empty.
    std::string name = cert ? SignerDisplayName(*cert) : std::string();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    int size = 0;
    if (!CreateCertAndSignMessage(nullptr, &size, name.c_str(), bytes, static_cast<int>(data.size()))) {
        GetLogHook()("Sign: Calc Message Length Fail");
        return kCreateCertFailed;
    }
    std::vector<uint8_t> message(static_cast<size_t>(size));
    if (!CreateCertAndSignMessage(message.data(), &size, name.c_str(), bytes, static_cast<int>(data.size()))) {
        GetLogHook()("Sign: Sign Fail");
        return kCreateCertFailed;
    }
    // The second call has put the true length into size. If the query found 1500 bytes it reported
    // 1516; a second message of 1501 bytes is cut to 1501 here, so the margin never reaches the
    // file.
    message.resize(static_cast<size_t>(size));

    StampOutcome stamp = StampSignerMessage(param, message);
    // The library is the second choice, used for source 4 when the first attempt gave no stamp.
    // With any other source an unstamped message goes on to be written.
    if (stamp != StampOutcome::Stamped && param.nTimeStampSource == 4) {
        if (int code = StampThroughTsaLibrary(message, TsaLibraryRequest::Digest); code != 0) return code;
    }
    // Has to follow the stamping, which works on the message in memory.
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
    // Moves the calendar year and keeps the time of day, so noon on 15 May 2024 gives noon on 15
    // May 2025, whatever the number of days between.
    t.tm_year += 1;
    if (t.tm_mon == 1 && t.tm_mday == 29) t.tm_mday = 1;
    return timegm(&t);
}

// Answers 1 for success and 0 for failure. With a null pMessage it still creates a certificate and
// signs, because the size is known only from a finished message.
int CreateCertAndSignMessage(uint8_t* pMessage, int* pnLength, const char* pszCommonName, const uint8_t* pData,
                             int nDataLength) {
    if (!pnLength) return 0;
    std::vector<uint8_t> message;
    if (!SignWithCreatedCertificate(pszCommonName, pData, nDataLength, message)) return 0;
    if (!pMessage) {
        // The size a later call may need: it signs with another new certificate, whose random
        // serial number can take a byte more than this one's.
        *pnLength = static_cast<int>(message.size()) + kCreatedMessageSizeMargin;
        return 1;
    }
    // On entry *pnLength is the capacity of the buffer. The negative test comes first because the
    // cast would turn -1 into a huge size that passes. A buffer that is too small stays untouched
    // and the needed size is stored.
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

// Keeps exceptions away from the caller: each is logged and answered with 6, the same code as a
// null parameter block.
int VN_SignPDF_New_SignPDFMessageByCreateCert(int nDataLength, const char* pszContentFile,
                                              const SignPDFParamEx* pParam, const port::CertContextPtr& cert,
                                              const char* pszPreparedFile) {
    if (!pParam) return 6;
    try {
        return SignByCreatedCertificate(nDataLength, pszContentFile, *pParam, cert, pszPreparedFile);
    } catch (const std::exception& e) {
        GetLogHook()("VN_SignPDF_New_SignPDFMessageByCreateCert...exception:%s", e.what());
    } catch (...) {
        GetLogHook()("VN_SignPDF_New_SignPDFMessageByCreateCert...exception");
    }
    return 6;
}

}  // namespace ql

// Answers 0 for success, 4 when the size query fails or pnLength is null, 7 when the filling call
// fails and 404 on an exception. A host calls it with a null pBuffer to learn the size, then again
// with a buffer.
QL_API int QL_CDECL VN_SignPDF_New_SignPDFMessageByCreateCertOut(const char* szCommonName, const unsigned char* pData,
                                                                 int nDataLength, unsigned char* pBuffer,
                                                                 int* pnLength) {
    try {
        int size = 0;
        if (!pnLength || !ql::CreateCertAndSignMessage(nullptr, &size, szCommonName, pData, nDataLength)) {
            ql::GetLogHook()("Sign: Calc Message Length Fail");
            return 4;
        }
        *pnLength = size;
        if (!pBuffer) return 0;
        // The filling call signs with a new certificate; its message must fit what the query said.
        std::vector<uint8_t> message(static_cast<size_t>(size));
        // written goes in as the capacity of the local vector and comes back as the true length.
        // The host's buffer is touched only after this call succeeds.
        int written = size;
        if (!ql::CreateCertAndSignMessage(message.data(), &written, szCommonName, pData, nDataLength)) {
            ql::GetLogHook()("Sign: Sign Fail");
            return 7;
        }
        std::memcpy(pBuffer, message.data(), static_cast<size_t>(written));
        *pnLength = written;
        return 0;
    } catch (...) {
        return 404;
    }
}
