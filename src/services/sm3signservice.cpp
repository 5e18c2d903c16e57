// The SM3 signature service's two modes.
#include "services/sm3signservice.h"

#include <cstring>

#include "bindings/servicelibs.h"
#include "crypto/digests.h"
#include "crypto/rawcontainer.h"
#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "foundation/jsondoc.h"
#include "foundation/log.h"
#include "foundation/tmpfiles.h"
#include "port/clock.h"
#include "port/files.h"
#include "remote/posthelpers.h"

namespace ql {

namespace {

// Has a remote service sign data and hands back the signature as text. Sm3ServiceSign picks the
// input by mode, FileHash turns it into a digest bound to the certificate's key, Exchange trades
// that digest for a signature and certificate, and mode 1004 wraps both in a container. A step
// runs only when the one before it succeeded, and its failure code goes to the caller unchanged.
// SignatureProvider_StandardEx adds the copy into a caller's buffer. The constant caps the reply
// that is read at 4 * 1048576 = 4194304 bytes.
constexpr size_t kMaxReply = 4u << 20;

void Log(const char* step, int code) {
    GetLogHook()("SignatureProvider_StandardEx: %s (%d):%u", step, code, port::TickCount());
}

// Building a std::string from a null pointer is undefined, so the C-style arguments pass through
// here first.
std::string TextOr(const char* text) { return text ? std::string(text) : std::string(); }

// The SM3 digest of `data` bound to the certificate's public key, as Base64.
int FileHash(const std::string& certDer, const void* data, int length, std::string& hash) {
    GmInterfaceLib gm;
    if (!gm.IsLoaded() || !gm.HasEntries()) {
        Log(gm.IsLoaded() ? "a GM_Interface entry is missing" : "GM_Interface does not load", kSm3ServiceLibMissing);
        return kSm3ServiceLibMissing;
    }
    std::string x, y;
    int rc = gm.GetCerXY(certDer, x, y);
    if (rc != 0) {
        Log("GetCerXY failed", rc);
        return kSm3ServiceRefused;
    }
    std::string digest;
    bool inRange = false;
    rc = gm.SM3HashWithXY(data, length, x, y, digest, inRange);
    // A zero code alone is not enough: the digest is used only when the reported length was in
    // range as well.
    if (rc != 0 || !inRange) {
        Log(rc != 0 ? "SM3Hash_WithXY failed" : "SM3Hash_WithXY answered a length outside its buffer", rc);
        return kSm3ServiceNoSignature;
    }
    hash = Base64EncodeString(digest);
    return kSm3ServiceOk;
}

// Posts the form and reads the two members of a successful reply.
int Exchange(const std::string& baseUrl, const std::string& certId, const std::string& hash,
             std::string& signValue, std::string& signCert) {
    std::string replyPath;
    if (GetGuidTmpFileName(replyPath, "") != 1) {
        Log("no reply file name", kSm3ServiceLibMissing);
        return kSm3ServiceLibMissing;
    }
    const std::string body = "certId=" + certId + "&fileHash=" + hash;
    const bool posted = PostDataByHttp_Form(baseUrl + "signature.shtml", "", "", body.data(),
                                            static_cast<int>(body.size()), replyPath);
    std::string reply;
    // `read` is also false when the POST failed, so `posted` must be tested first below; otherwise
    // a failed POST would answer 13 instead of 12.
    const bool read = posted && port::ReadWholeFile(replyPath, reply, kMaxReply);
    // Deleted before any outcome is examined, so none of the returns below has to do it; the bytes
    // are already in `reply`.
    port::DeleteFile(replyPath);
    if (!posted) {
        Log("the POST failed", kSm3ServicePostFailed);
        return kSm3ServicePostFailed;
    }
    if (!read) {
        Log("the reply file cannot be read", kSm3ServiceLibMissing);
        return kSm3ServiceLibMissing;
    }
    Json::Value root;
    if (!ParseJsonReply(reply, root)) {
        Log("the reply is not JSON", kSm3ServiceReplyNotJson);
        return kSm3ServiceReplyNotJson;
    }
    if (JsonText(root, {"code"}) != "0") {
        Log("the service refused", kSm3ServiceRefused);
        return kSm3ServiceRefused;
    }
    // Both outputs are overwritten before the emptiness test, so a failing call can leave one of
    // them filled. Sm3ServiceSign passes locals and drops them on failure.
    signValue = JsonText(root, {"signValue"});
    signCert = JsonText(root, {"signCert"});
    if (signValue.empty() || signCert.empty()) {
        Log("signValue or signCert is empty", kSm3ServiceNoSignature);
        return kSm3ServiceNoSignature;
    }
    return kSm3ServiceOk;
}

}  // namespace

int Sm3ServiceSign(int mode, const char* baseUrl, const char* certId, const char* certBase64,
                   const unsigned char* data, int dataLength, std::string& result) {
    GetLogHook()("SignatureProvider_StandardEx...start:%u", port::TickCount());
    if (mode != kSm3ServiceRawMode && mode != kSm3ServiceContainerMode) {
        return mode == 0 ? kSm3ServiceModeZero : mode;
    }
    // Null data is accepted with length 0: empty input is signed like any other.
    if (dataLength < 0 || (dataLength > 0 && !data)) {
        Log("no data", kSm3ServiceNoSignature);
        return kSm3ServiceNoSignature;
    }
    // Declared outside the mode block because `input` points into it until FileHash has run.
    std::string signed_;  // what the SM3 digest is taken over
    const void* input = data;
    int inputLength = dataLength;
    if (mode == kSm3ServiceContainerMode) {
        unsigned char sha1[20];
        unsigned sha1Length = 0;
        static const unsigned char kNothing = 0;
        if (CalcSHA1Digest(data ? data : &kNothing, dataLength, sha1, &sha1Length) != 0) {
            Log("the SHA-1 of the data failed", kSm3ServiceSha1Failed);
            return kSm3ServiceSha1Failed;
        }
        // The digest goes on as text, two characters a byte: 20 bytes give an `inputLength` of 40,
        // however long the data was.
        signed_ = HexUpper(sha1, sha1Length);
        input = signed_.data();
        inputLength = static_cast<int>(signed_.size());
    }
    const std::string certDer = Base64DecodeString(TextOr(certBase64));
    std::string hash;
    int rc = FileHash(certDer, input, inputLength, hash);
    if (rc != kSm3ServiceOk) return rc;
    std::string signValue, signCert;
    rc = Exchange(TextOr(baseUrl), TextOr(certId), hash, signValue, signCert);
    if (rc != kSm3ServiceOk) return rc;
    if (mode == kSm3ServiceRawMode) {
        result = signValue;
        return kSm3ServiceOk;
    }
    std::vector<uint8_t> der;
    const RawContainerResult wrapped = WrapRawSignature(signCert, signValue, der);
    if (wrapped != kRawContainerBuilt) {
        Log(wrapped == kRawContainerBadCertificate ? "signCert is not a certificate" : "no PKCS#7", wrapped);
        return wrapped;
    }
    result = Base64Encode(der.data(), der.size());
    return kSm3ServiceOk;
}

int SignatureProvider_StandardEx(int mode, const char* baseUrl, const char* certId, const char* certBase64,
                                 const unsigned char* data, int dataLength, char* out, size_t capacity) {
    std::string result;
    const int rc = Sm3ServiceSign(mode, baseUrl, certId, certBase64, data, dataLength, result);
    if (rc != kSm3ServiceOk) return rc;
    // A text of 100 characters needs a capacity of 101; at 100 it is refused, and a capacity of 0
    // refuses even an empty text. The service has already signed by now, so trying again with a
    // larger buffer sends a new request.
    if (!out || result.size() >= capacity) {
        Log("the signature does not fit the buffer", kSm3ServiceNoSignature);
        return kSm3ServiceNoSignature;
    }
    std::memcpy(out, result.data(), result.size());
    out[result.size()] = '\0';
    return kSm3ServiceOk;
}

}  // namespace ql
