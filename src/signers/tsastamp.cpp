/*
 * Stamps a finished message through the time-stamp library instead of an HTTP request. It hashes
 * the signer's signature value, has the library create and verify a reply for it, and gives the
 * decoded reply to TimeStampFromResponse, which checks it again and joins the token. The caller's
 * message is replaced only at the very end, so every error code leaves it as it was.
 */
#include "signers/tsastamp.h"

#include <cstring>
#include <memory>
#include <string>

#include "foundation/base64.h"
#include "foundation/log.h"
#include "crypto/digests.h"
#include "signers/timestamp.h"
#include "bindings/tsalibs.h"
#include "port/crypto.h"
#include "port/settings.h"

namespace ql {
namespace {

constexpr int kTsaLibraryPort = 8199;
constexpr int kReplySize = 5120;

}  // namespace

int StampThroughTsaLibrary(std::vector<uint8_t>& message, TsaLibraryRequest form) {
    std::vector<uint8_t> signature;
    if (!port::MessageSignerSignature(message.data(), message.size(), signature)) return 4;
    unsigned char sha1[20];
    unsigned digestLength = 0;
    if (CalcSHA1Digest(signature.data(), static_cast<int>(signature.size()), sha1, &digestLength) != 0) return 4;
    // The same bytes go to both the request and the validity check, so the reply is verified
    // against exactly what was sent.
    std::vector<uint8_t> data(sha1, sha1 + 20);
    if (form == TsaLibraryRequest::Request) {
        data.resize(kTimeStampReqSize);
        BuildTimeStampReq(sha1, data.data());
    }
    CTsaDllHelper tsa;
    std::string server = port::Setting("TsaDllServer");
    if (tsa.InitEnvironment(server.c_str(), kTsaLibraryPort) != 0) return 1;
    // The library is told 5120 bytes; the extra one leaves room for the terminator even when the
    // reply fills them all.
    std::vector<char> reply(kReplySize + 1, '\0');
    int replyLength = kReplySize;
    if (tsa.CreateTSRequest(data.data(), static_cast<int>(data.size()), 0, 1, 0, reply.data(), &replyLength) != 0 ||
        replyLength <= 0 || replyLength > kReplySize) {
        return 2;
    }
    // GetTSSignInfo gets no length and strlen below looks for a zero, so the reply must end in
    // one.
    reply[static_cast<size_t>(replyLength)] = '\0';
    if (tsa.VerifyTSValidity(data.data(), static_cast<int>(data.size()), reply.data(), replyLength) != 0) return 3;
    std::vector<unsigned char> info(kTsSignInfoSize + 1, 0);
    if (tsa.GetTSSignInfo(reply.data(), info.data()) != 0) return 4;
    GetLogHook()("StampThroughTsaLibrary...time:%.60s", reinterpret_cast<const char*>(info.data() + kTsSignInfoTimeOffset));
    std::string response = Base64Decode(reply.data(), std::strlen(reply.data()));
    unsigned char* stamped = nullptr;
    int stampedLength = 0;
    if (TimeStampFromResponse(static_cast<int>(response.size()), message.data(), static_cast<int>(message.size()),
                              reinterpret_cast<const unsigned char*>(response.data()), &stamped,
                              &stampedLength) != 1 ||
        !stamped) {
        return 4;
    }
    // Takes ownership before the assignment, which may throw while allocating.
    std::unique_ptr<unsigned char[]> owned(stamped);
    message.assign(stamped, stamped + stampedLength);
    return 0;
}

}  // namespace ql
