/*
 * Gets, checks and attaches RFC 3161 time stamps. A stamp hashes the message's signature value,
 * obtains a reply for that hash, checks the reply against it and only then joins the token to the
 * message. The online road and the road for a reply obtained elsewhere share the hashing, checking
 * and joining helpers and differ in where the reply comes from and whether its nonce is checked.
 * The token is never copied out of the reply: the parsed result holds an offset and a length into
 * it, so the reply bytes must stay alive and unchanged until the token is joined.
 */
#include "signers/timestamp.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/tmpfiles.h"
#include "port/clock.h"
#include "port/crypto.h"
#include "port/files.h"
#include "port/settings.h"
#include "port/timestamp.h"
#include "remote/posthelpers.h"

namespace ql {
namespace {

constexpr char kSha1Oid[] = "1.3.14.3.2.26";
constexpr char kTimeStampTokenOid[] = "1.2.840.113549.1.9.16.2.14";  // id-aa-timeStampToken

// `digest` is written only on success; the size test guards the fixed 20-byte copy.
bool Sha1(const void* data, size_t size, uint8_t digest[20]) {
    std::vector<uint8_t> out;
    if (!port::Digest(port::DigestAlg::Sha1, data, size, out) || out.size() != 20) return false;
    std::memcpy(digest, out.data(), 20);
    return true;
}

// Posts the request for `digest` and reads the reply (steps 3 to 6 of a stamp). False when the
// post fails or the reply is empty; the reply file is gone afterwards in every case.
bool FetchReply(const char* fn, const char* user, const char* password, const char* url,
                const uint8_t digest[20], std::string& reply) {
    LogHookProc log = GetLogHook();
    std::string replyFile;
    // The reply travels through a temporary file: the post writes it, and it is read back into
    // memory and deleted before the result is judged.
    if (!GetGuidTmpFileName(replyFile, "")) {
        log("%s...3:%u: no temporary file name", fn, port::TickCount());
        return false;
    }
    uint8_t request[kTimeStampReqSize];
    BuildTimeStampReq(digest, request);
    bool posted = PostDataByUrl(url ? url : "", user ? user : "", password ? password : "", request,
                                kTimeStampReqSize, replyFile);
    log("%s...5:%u: post %s", fn, port::TickCount(), posted ? "done" : "failed");
    long maxBytes = port::SettingInt("HttpMaxReplyBytes", 64L << 20);
    // A zero or negative setting would leave no usable limit, so it falls back to 64 MiB (67108864
    // bytes).
    if (maxBytes <= 0) maxBytes = 64L << 20;
    // After a failed post the file is not read, so a partial reply is not taken for an answer.
    bool read = posted && port::ReadWholeFile(replyFile, reply, static_cast<size_t>(maxBytes));
    port::DeleteFile(replyFile);
    if (!read || reply.empty()) {
        log("%s...6:%u: no reply", fn, port::TickCount());
        return false;
    }
    return true;
}

// Decodes a reply and checks it against what was stamped. True: `parsed` holds a granted reply
// with a token over `digest` (and, when asked, the library's nonce).
bool CheckReply(const char* fn, const std::string& reply, const uint8_t digest[20], bool checkNonce,
                port::TimeStampReply& parsed) {
    LogHookProc log = GetLogHook();
    // The checks run from cheap to costly: decoding, status, imprint, nonce, then the signature.
    // `parsed` may already be filled when a later check fails, so callers use it only after true.
    if (!port::ParseTimeStampReply(reply.data(), reply.size(), parsed)) {
        log("%s...7:%u: the reply is not a time-stamp response (%u bytes)", fn, port::TickCount(),
            static_cast<unsigned>(reply.size()));
        return false;
    }
    if (parsed.status != 0 && parsed.status != 1) {
        log("%s...7:%u: the time-stamp server refused: status %d", fn, port::TickCount(), parsed.status);
        return false;
    }
    const port::TimeStampTokenInfo& info = parsed.info;
    // The size is tested before memcmp, which would otherwise read past a shorter imprint. This
    // comparison ties the token to the signature value just hashed; without it a valid token for
    // other data would be accepted.
    if (info.imprintAlgorithm != kSha1Oid || info.imprint.size() != 20 ||
        std::memcmp(info.imprint.data(), digest, 20) != 0) {
        log("%s...7:%u: the token stamps other data", fn, port::TickCount());
        return false;
    }
    // The nonce must be present, fit the parsed integer and equal the constant that
    // BuildTimeStampReq wrote. A token without a nonce therefore fails when the check is asked
    // for.
    if (checkNonce && !(info.hasNonce && info.nonceFits && info.nonce == kTimeStampNonce)) {
        log("%s...7:%u: the token answers another request (nonce)", fn, port::TickCount());
        return false;
    }
    // The token must be signed by the certificate it carries (a damaged token is no stamp).
    port::TimeStampTokenInfo signedInfo;
    // Runs over the token's bytes inside the reply, not the whole reply. Only the verdict is used
    // here, since the imprint and nonce were compared from `parsed`.
    if (!port::VerifyTimeStampTokenSignature(reply.data() + parsed.tokenOffset, parsed.tokenLength,
                                             signedInfo)) {
        log("%s...7:%u: the token's signature does not verify", fn, port::TickCount());
        return false;
    }
    return true;
}

// Adds the reply's token to the message (steps 8 and 9).
int EmbedToken(const char* fn, const unsigned char* message, int length, const std::string& reply,
               const port::TimeStampReply& parsed, unsigned char** newMessage, int* newLength) {
    std::vector<uint8_t> stamped;
    // The size limit keeps the later cast to int from overflowing. Both outputs are still
    // untouched when this fails.
    if (!port::AddSignerUnsignedAttribute(message, static_cast<size_t>(length), kTimeStampTokenOid,
                                          reply.data() + parsed.tokenOffset, parsed.tokenLength, stamped) ||
        stamped.size() > static_cast<size_t>(INT32_MAX)) {
        GetLogHook()("%s...9:%u: the token cannot be added", fn, port::TickCount());
        return 0;
    }
    // The caller frees this with delete[], so it must stay a new[] array and cannot be handed over
    // from the vector.
    auto* out = new unsigned char[stamped.size()];
    std::memcpy(out, stamped.data(), stamped.size());
    *newMessage = out;
    *newLength = static_cast<int>(stamped.size());
    GetLogHook()("%s...9:%u: stamped, %d bytes", fn, port::TickCount(), *newLength);
    return 1;
}

// Steps 1 and 2, and the digest of step 4: the SHA-1 of the first signer's signature value.
bool SignatureDigest(const char* fn, const unsigned char* message, int length, uint8_t digest[20]) {
    std::vector<uint8_t> signature;
    // The length is tested before its cast to size_t, where a negative value would become a huge
    // size.
    if (!message || length <= 0 ||
        !port::MessageSignerSignature(message, static_cast<size_t>(length), signature)) {
        GetLogHook()("%s...2:%u: the message has no signer's signature", fn, port::TickCount());
        return false;
    }
    return Sha1(signature.data(), signature.size(), digest);
}

}  // namespace

// The parts fill the buffer exactly: 20 bytes of head, 20 of digest and 6 of tail make 46. The
// lengths inside the head are fixed, so a digest of another size would need another head. The
// nonce takes one byte as a DER integer, which holds positive values up to 127 only.
void BuildTimeStampReq(const uint8_t sha1[20], uint8_t request[kTimeStampReqSize]) {
    static const uint8_t kHead[20] = {0x30, 0x2C, 0x02, 0x01, 0x01, 0x30, 0x21, 0x30, 0x09, 0x06,
                                      0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
    static const uint8_t kTail[6] = {0x02, 0x01, kTimeStampNonce, 0x01, 0x01, 0xFF};
    std::memcpy(request, kHead, sizeof kHead);
    std::memcpy(request + 20, sha1, 20);
    std::memcpy(request + 40, kTail, sizeof kTail);
}

int TimeStamp(const char* user, const char* password, const char* url, const unsigned char* message,
              int length, unsigned char** newMessage, int* newLength) {
    const char* fn = "TimeStamp";
    // Standard exceptions from the steps, such as a failed allocation, become the plain result 0,
    // which callers treat as no stamp.
    try {
        if (!newMessage || !newLength) return 0;
        uint8_t digest[20];
        if (!SignatureDigest(fn, message, length, digest)) return 0;
        std::string reply;
        if (!FetchReply(fn, user, password, url, digest, reply)) return 0;
        port::TimeStampReply parsed;
        if (!CheckReply(fn, reply, digest, true, parsed)) return 0;
        return EmbedToken(fn, message, length, reply, parsed, newMessage, newLength);
    } catch (const std::exception& e) {
        GetLogHook()("TimeStamp...error:%u: %.1024s", port::TickCount(), e.what());
        return 0;
    }
}

int TimeStampFromResponse(int replyLength, const unsigned char* message, int length,
                          const unsigned char* reply, unsigned char** newMessage, int* newLength) {
    const char* fn = "TimeStampFromResponse";
    try {
        if (!newMessage || !newLength || !reply || replyLength <= 0) return 0;
        uint8_t digest[20];
        if (!SignatureDigest(fn, message, length, digest)) return 0;
        // One copy serves both steps below, because the token offset found by CheckReply is used
        // again by EmbedToken on the same bytes.
        std::string bytes(reinterpret_cast<const char*>(reply), static_cast<size_t>(replyLength));
        port::TimeStampReply parsed;
        if (!CheckReply(fn, bytes, digest, false, parsed)) return 0;
        return EmbedToken(fn, message, length, bytes, parsed, newMessage, newLength);
    } catch (const std::exception& e) {
        GetLogHook()("TimeStampFromResponse...error:%u: %.1024s", port::TickCount(), e.what());
        return 0;
    }
}

int ConvertTSResponse(int replyLength, unsigned char* destination, const unsigned char* reply,
                      int* newLength) {
    LogHookProc log = GetLogHook();
    if (!reply || !destination || !newLength || replyLength < 6) {
        log("ConvertTSResponse...1:%u: refused, too short", port::TickCount());
        return 3;
    }
    // Byte 5 is the status length when the outer header takes four bytes and the status tag one.
    // The status content then starts at byte 6 and the token at 6 + s.
    const int s = reply[5];
    if (s > 21) {
        log("ConvertTSResponse...2:%u: refused, status length %d", port::TickCount(), s);
        return 3;
    }
    // The token already starts at 6 + 21 = 27. Neither `destination` nor `*newLength` is written,
    // so the caller goes on with its own reply.
    if (s == 21) {
        log("ConvertTSResponse...2:%u: kept", port::TickCount());
        return 2;
    }
    // With s = 3 the reply moves up 18 bytes: its token goes from byte 9 to byte 27 and the length
    // grows by 18. The bytes before the moved reply are not written. memmove allows both pointers
    // to share a buffer.
    std::memmove(destination + (21 - s), reply, static_cast<size_t>(replyLength));
    *newLength = replyLength - s + 21;
    log("ConvertTSResponse...2:%u: copied, status length %d", port::TickCount(), s);
    return 0;
}

int VerifyTimeStampToken(unsigned char imprint[20], int tokenLength, const unsigned char* token) {
    if (!imprint || !token || tokenLength <= 0) return 0;
    port::TimeStampTokenInfo info;
    // An imprint of another length, as from a different hash, counts as not verified because the
    // caller's buffer holds exactly 20 bytes.
    if (!port::VerifyTimeStampTokenSignature(token, static_cast<size_t>(tokenLength), info) ||
        info.imprint.size() != 20) {
        GetLogHook()("VerifyTimeStampToken...1:%u: not verified", port::TickCount());
        return 0;
    }
    std::memcpy(imprint, info.imprint.data(), 20);
    return 1;
}

int CalcTimeStamp(const char* url, const char* user, const char* password, unsigned char* imprint,
                  int* length) {
    const char* fn = "VN_SignPDF_New_CalcTimeStamp";
    uint8_t digest[20];
    static const char kData[] = "TimeStamp";
    // The 9 counts the letters of the text and leaves out its terminating zero.
    if (!Sha1(kData, 9, digest)) return 0;
    std::string reply;
    if (!FetchReply(fn, user, password, url, digest, reply)) return 0;
    // Set before the reply is checked, so a length of 20 does not mean success; only the return
    // value does.
    if (length) *length = 20;
    port::TimeStampReply parsed;
    if (!CheckReply(fn, reply, digest, true, parsed)) return 0;
    unsigned char verified[20];
    if (!VerifyTimeStampToken(verified, static_cast<int>(parsed.tokenLength),
                              reinterpret_cast<const unsigned char*>(reply.data()) + parsed.tokenOffset))
        return 0;
    if (imprint) std::memcpy(imprint, verified, 20);
    GetLogHook()("%s...4:%u: verified", fn, port::TickCount());
    return 1;
}

}  // namespace ql
