/*
 * Finishes a signature by adding a time stamp where the request asks for one and writing the
 * result to the content file. A DER container can be stamped by a server or by the time-stamp
 * library, while a signature-information document can only get the SuresecTSA stamp. Both paths
 * end in the same translation of the writer's result into a return code. A stamp missing from a
 * server doesn't stop the output, but a failed library step does.
 */
#include "signing/signature_output.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "foundation/base64.h"
#include "foundation/signinfo.h"
#include "crypto/signaturecontents.h"
#include "signers/timestamp.h"
#include "bindings/tsalibs.h"
#include "signers/tsastamp.h"
#include "port/markup.h"

namespace ql {
namespace {

const char kName[] = "VN_SignPDF_New_SignPDFMessage";
constexpr int kTooLargeForWindow = 117;
constexpr int kNotWritten = 6;

// The size serves only the log line. For a container it counts DER bytes, not the hexadecimal
// digits written, which are twice as many.
int Answer(SignatureContentsResult result, size_t size, LogHookProc log) {
    switch (result) {
        case kContentsWritten: return 0;
        case kContentsTooLong:
            log("%s...output:%d bytes do not fit the window", kName, static_cast<int>(size));
            return kTooLargeForWindow;
        default:
            log("%s...output:content file not written", kName);
            return kNotWritten;
    }
}

int WriteContainer(const uint8_t* der, size_t size, const char* szContentFile, LogHookProc log) {
    return Answer(WriteSignatureContents(szContentFile ? szContentFile : "", der, size), size, log);
}

int WriteText(const std::string& text, const char* szContentFile, LogHookProc log) {
    return Answer(WriteSignatureContentsText(szContentFile ? szContentFile : "", text), text.size(), log);
}

// The SuresecTSA stamp of a signature-information document (the server's host in the address
// field, its port and second number in the user and password fields); the text stays as it was
// when any step fails.
std::string SuresecStamp(const TimeStampFields& timeStamp, const std::string& signInfo, LogHookProc log) {
    CSuresecTSAHelper tsa;
    const std::string& host = timeStamp.url;
    // Text without a leading number becomes 0 here, and the helper is given that 0.
    int port = std::atoi(timeStamp.user.c_str());
    int number = std::atoi(timeStamp.password.c_str());
    if (tsa.SetTcpServerInfo(host.c_str(), port, number) != 0) {
        log("%s...suresec:server not set", kName);
        return signInfo;
    }
    port::Markup doc;
    if (!doc.SetDoc(signInfo) || !doc.FindElement("signinfo") || !doc.FindChildElement("signdata")) return signInfo;
    // ChildText reads the child that FindChildElement just selected, so the search above must come
    // first. The stamp covers the decoded signature bytes, not their Base64 text.
    std::string signature = Base64DecodeString(doc.ChildText());
    std::vector<unsigned char> token(4096);
    // Goes in as the capacity, 4096, and comes back as the token's length, so it is checked
    // against the vector before the bytes are used.
    int tokenLength = static_cast<int>(token.size());
    if (tsa.GenTokenByPlain("SM3", reinterpret_cast<const unsigned char*>(signature.data()),
                            static_cast<int>(signature.size()), 1, token.data(), &tokenLength) != 0 ||
        tokenLength <= 0 || tokenLength > static_cast<int>(token.size())) {
        log("%s...suresec:no token", kName);
        return signInfo;
    }
    time_t when = static_cast<time_t>(tsa.GetTokenGenerateTime(token.data(), tokenLength));
    struct tm utc {};
    // The time is written in UTC. tm counts years from 1900 and months from 0, so 124 and 0 print
    // as 2024-01.
    gmtime_r(&when, &utc);
    char timeText[64];
    std::snprintf(timeText, sizeof timeText, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::vector<unsigned char> cert(2048);
    int certLength = static_cast<int>(cert.size());
    if (tsa.GetTokenCertificate(token.data(), tokenLength, cert.data(), &certLength) != 0 || certLength <= 0 ||
        certLength > static_cast<int>(cert.size())) {
        log("%s...suresec:no certificate", kName);
        return signInfo;
    }
    // The stamp goes into a copy, so a failure halfway through still returns the untouched
    // document.
    std::string stamped = signInfo;
    if (!AddSignInfoTimeStamp(stamped, Base64Encode(token.data(), static_cast<size_t>(tokenLength)), timeText,
                              Base64Encode(cert.data(), static_cast<size_t>(certLength)))) {
        return signInfo;
    }
    return stamped;
}

}  // namespace

int WriteContainerOutput(const TimeStampFields& timeStamp, const uint8_t* container, size_t length,
                         TsadllForm tsadll, const char* szContentFile, LogHookProc log) {
    const std::string& url = timeStamp.url;
    // A server failure falls through: with source QL_TSA_RFC3161_OR_TSADLL and a library form
    // given, the library is tried next; otherwise the container is written unstamped.
    if (timeStamp.source != QL_TSA_SURESEC && !url.empty()) {
        unsigned char* stamped = nullptr;
        int stampedLength = 0;
        if (TimeStamp(timeStamp.user.c_str(), timeStamp.password.c_str(), url.c_str(), container,
                      static_cast<int>(length), &stamped, &stampedLength) == 1 &&
            stamped) {
            // Takes over the array that TimeStamp allocated and frees it with delete[] once the
            // file has been written.
            std::unique_ptr<unsigned char[]> owned(stamped);
            log("%s...output:time stamp added", kName);
            return WriteContainer(stamped, static_cast<size_t>(stampedLength), szContentFile, log);
        }
        log("%s...output:no time stamp from the server", kName);
    }
    if (tsadll != TsadllForm::None && timeStamp.source == QL_TSA_RFC3161_OR_TSADLL) {
        // The library step changes its vector in place, and the caller's container is const, so it
        // works on a copy.
        std::vector<uint8_t> stamped(container, container + length);
        int rc = StampThroughTsaLibrary(stamped, tsadll == TsadllForm::Request ? TsaLibraryRequest::Request
                                                                                : TsaLibraryRequest::Digest);
        // Nothing has been written at this point, and the step's own code goes back to the caller.
        if (rc != 0) {
            log("%s...output:time-stamp library step failed %d", kName, rc);
            return rc;
        }
        return WriteContainer(stamped.data(), stamped.size(), szContentFile, log);
    }
    return WriteContainer(container, length, szContentFile, log);
}

int WriteSignInfoOutput(const TimeStampFields& timeStamp, const std::string& signInfo, bool stamp, bool asBase64,
                        const char* szContentFile, LogHookProc log) {
    std::string text = signInfo;
    // Stamping has to precede the Base64 step because it parses the document as XML. The window
    // limit then applies to the encoded text: 3000 bytes become 4000 characters.
    if (stamp && timeStamp.source == QL_TSA_SURESEC) text = SuresecStamp(timeStamp, text, log);
    return WriteText(asBase64 ? Base64EncodeString(text) : text, szContentFile, log);
}

}  // namespace ql
