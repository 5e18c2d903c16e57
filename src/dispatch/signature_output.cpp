/*
 * Turns a finished signature, either a DER container or a signature-information document, into the
 * text of the content file, with a time stamp added on the way when the parameter block calls for
 * one. WriteContainerOutput tries a time-stamp server first, then the time-stamp library, and
 * otherwise writes the container as it came; WriteSignInfoOutput can stamp through SuresecStamp.
 * Both end in WriteText, whose result they return. A failed server or SuresecStamp step falls back
 * to unstamped output, while a failed library step ends the call with that step's code and leaves
 * the content file unwritten.
 */
#include "dispatch/signature_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "foundation/base64.h"
#include "foundation/signinfo.h"
#include "foundation/signparam.h"
#include "keys/digests.h"
#include "keys/signaturecontents.h"
#include "keys/timestamp.h"
#include "keys/tsalibs.h"
#include "port/crypto.h"
#include "port/markup.h"
#include "port/settings.h"

namespace ql {
namespace {

const char kName[] = "VN_SignPDF_New_SignPDFMessage";
constexpr int kTsadllPort = 8199;
constexpr int kTsadllReplySize = 5120;
// These three codes and the steps 1 to 4 of TsadllStamp share one return range, so they must stay
// distinct for the caller to tell the failures apart.
constexpr int kContainerUndecodable = 5;
constexpr int kTooLargeForWindow = 117;
constexpr int kNotWritten = 6;

// Two upper-case digits per byte, high half first: 0xA5 gives "A5". 6144 bytes give 12288
// characters, exactly the room between "<" and ">".
std::string Hex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

int WriteText(const std::string& text, const char* szContentFile, LogHookProc log) {
    switch (WriteSignatureContentsText(szContentFile, text)) {
        case kContentsWritten: return 0;
        case kContentsTooLong:
            log("%s...output:text of %d characters does not fit the window", kName, static_cast<int>(text.size()));
            return kTooLargeForWindow;
        default:
            log("%s...output:content file not written", kName);
            return kNotWritten;
    }
}

// The time-stamp library's stamp of a container: 0 and the stamped container, or 1 to 5.
int TsadllStamp(const uint8_t* container, size_t length, TsadllForm form, std::vector<uint8_t>& stamped,
                LogHookProc log) {
    // The stamp covers the signer's signature value taken from the container, not the container's
    // own bytes.
    std::vector<uint8_t> signature;
    if (!port::MessageSignerSignature(container, length, signature)) return kContainerUndecodable;
    unsigned char sha1[20];
    unsigned digestLength = 0;
    if (CalcSHA1Digest(signature.data(), static_cast<int>(signature.size()), sha1, &digestLength) != 0) {
        return kContainerUndecodable;
    }
    // The library gets either the bare 20-byte digest or a request built around it. The same bytes
    // go to the validity check below, which has to see what was stamped.
    std::vector<uint8_t> data(sha1, sha1 + 20);
    if (form == TsadllForm::Request) {
        data.resize(kTimeStampReqSize);
        BuildTimeStampReq(sha1, data.data());
    }
    CTsaDllHelper tsa;
    std::string server = port::Setting("TsaDllServer");
    if (tsa.InitEnvironment(server.c_str(), kTsadllPort) != 0) return 1;
    std::vector<char> reply(kTsadllReplySize + 1, '\0');
    int replyLength = kTsadllReplySize;
    if (tsa.CreateTSRequest(data.data(), static_cast<int>(data.size()), 0, 1, 0, reply.data(), &replyLength) != 0) {
        return 2;
    }
    // A length outside 0 to 5120 is replaced by 5120, so the terminator lands at the latest in the
    // spare last byte of the 5121-byte buffer. The strlen below relies on it.
    if (replyLength < 0 || replyLength > kTsadllReplySize) replyLength = kTsadllReplySize;
    reply[static_cast<size_t>(replyLength)] = '\0';
    if (tsa.VerifyTSValidity(data.data(), static_cast<int>(data.size()), reply.data(), replyLength) != 0) return 3;
    // Zeroed and one byte longer than the library's structure, so that the time printed from its
    // offset meets a terminator.
    unsigned char info[kTsSignInfoSize + 1] = {};
    if (tsa.GetTSSignInfo(reply.data(), info) != 0) return 4;
    log("%s...tsadll:%.60s", kName, reinterpret_cast<const char*>(info + kTsSignInfoTimeOffset));
    std::string resp = Base64Decode(reply.data(), std::strlen(reply.data()));
    unsigned char* out = nullptr;
    int outLength = 0;
    // Zero means failure here, the reverse of the library calls above. This step shares code 4
    // with the reading of the sign info.
    if (TimeStampFromResponse(static_cast<int>(resp.size()), container, static_cast<int>(length),
                              reinterpret_cast<const unsigned char*>(resp.data()), &out, &outLength) == 0 ||
        !out) {
        return 4;
    }
    std::unique_ptr<unsigned char[]> owned(out);
    stamped.assign(out, out + outLength);
    return 0;
}

// The SuresecTSA stamp of a signature-information document; the text stays as it was when any
// step fails.
std::string SuresecStamp(const SignPDFParamEx& p, const std::string& signInfo, LogHookProc log) {
    CSuresecTSAHelper tsa;
    // The general time-stamp fields carry other values for this source: the URL is the host, the
    // user name the port and the password a number. Text without leading digits becomes 0 through
    // atoi.
    std::string host = ParamText(p.szTsaUrl);
    int port = std::atoi(ParamText(p.szUserName).c_str());
    int number = std::atoi(ParamText(p.szTsaPassword).c_str());
    if (tsa.SetTcpServerInfo(host.c_str(), port, number) != 0) {
        log("%s...suresec:server not set", kName);
        return signInfo;
    }
    port::Markup doc;
    if (!doc.SetDoc(signInfo) || !doc.FindElement("signinfo") || !doc.FindChildElement("signdata")) return signInfo;
    // The token is made over the decoded signature bytes, not over their base64 text.
    std::string signature = Base64DecodeString(doc.ChildText());
    std::vector<unsigned char> token(4096);
    int tokenLength = static_cast<int>(token.size());
    if (tsa.GenTokenByPlain("SM3", reinterpret_cast<const unsigned char*>(signature.data()),
                            static_cast<int>(signature.size()), 1, token.data(), &tokenLength) != 0 ||
        tokenLength <= 0 || tokenLength > static_cast<int>(token.size())) {
        log("%s...suresec:no token", kName);
        return signInfo;
    }
    time_t when = static_cast<time_t>(tsa.GetTokenGenerateTime(token.data(), tokenLength));
    struct tm utc {};
    gmtime_r(&when, &utc);
    char timeText[64];
    // The time is written in UTC. tm_year counts from 1900 and tm_mon from 0, so a token time of 0
    // has 70 and 0 there and gives "1970-01-01 00:00:00".
    std::snprintf(timeText, sizeof timeText, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::vector<unsigned char> cert(2048);
    int certLength = static_cast<int>(cert.size());
    if (tsa.GetTokenCertificate(token.data(), tokenLength, cert.data(), &certLength) != 0 || certLength <= 0 ||
        certLength > static_cast<int>(cert.size())) {
        log("%s...suresec:no certificate", kName);
        return signInfo;
    }
    // The stamp goes into a copy, so a failed insertion still returns the untouched document.
    std::string stamped = signInfo;
    if (!AddSignInfoTimeStamp(stamped, Base64Encode(token.data(), static_cast<size_t>(tokenLength)), timeText,
                              Base64Encode(cert.data(), static_cast<size_t>(certLength)))) {
        return signInfo;
    }
    return stamped;
}

}  // namespace

int WriteContainerOutput(const SignPDFParamEx& p, const uint8_t* container, size_t length, TsadllForm tsadll,
                         const char* szContentFile, LogHookProc log) {
    std::string url = ParamText(p.szTsaUrl);
    if (p.nTimeStampSource != QL_TSA_SURESEC && !url.empty()) {
        unsigned char* stamped = nullptr;
        int stampedLength = 0;
        if (TimeStamp(ParamText(p.szUserName).c_str(), ParamText(p.szTsaPassword).c_str(), url.c_str(), container,
                      static_cast<int>(length), &stamped, &stampedLength) == 1 &&
            stamped) {
            std::unique_ptr<unsigned char[]> owned(stamped);
            log("%s...output:time stamp added", kName);
            return WriteText(Hex(stamped, static_cast<size_t>(stampedLength)), szContentFile, log);
        }
        log("%s...output:no time stamp from the server", kName);
    }
    // Reached without a URL or after the server failed, so for this source the library is the
    // second choice.
    if (tsadll != TsadllForm::None && p.nTimeStampSource == QL_TSA_RFC3161_OR_TSADLL) {
        std::vector<uint8_t> stamped;
        int rc = TsadllStamp(container, length, tsadll, stamped, log);
        if (rc != 0) {
            log("%s...output:time-stamp library step failed %d", kName, rc);
            return rc;
        }
        return WriteText(Hex(stamped.data(), stamped.size()), szContentFile, log);
    }
    // Also reached after a failed server stamp when the library is not selected: the unstamped
    // container can then still answer 0, and the log line alone tells of the failure.
    return WriteText(Hex(container, length), szContentFile, log);
}

// The stamp comes before the base64 step because SuresecStamp parses the markup. Base64 lengthens
// the text by about a third, so a document that fits the window plain can be too long encoded.
int WriteSignInfoOutput(const SignPDFParamEx& p, const std::string& signInfo, bool stamp, bool asBase64,
                        const char* szContentFile, LogHookProc log) {
    std::string text = signInfo;
    if (stamp && p.nTimeStampSource == QL_TSA_SURESEC) text = SuresecStamp(p, text, log);
    return WriteText(asBase64 ? Base64EncodeString(text) : text, szContentFile, log);
}

}  // namespace ql
