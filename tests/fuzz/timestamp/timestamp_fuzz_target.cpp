// The fuzz target of the time-stamp replies: a TSA's TimeStampResp read, checked against the
// PKCS#7 message it stamps, and its token joined to that message.
//
// Input: two bytes (big-endian) giving the length of the message, the message (DER PKCS#7), then
// the reply. A length past the end gives an empty message, so a bare reply also works as input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "signers/timestamp.h"
#include "port/crypto.h"
#include "port/timestamp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t messageLength = size >= 2 ? (size_t{data[0]} << 8 | data[1]) : 0;
    size_t head = size >= 2 ? 2 : size;
    if (head + messageLength > size) messageLength = 0;
    const uint8_t* message = data + head;
    const uint8_t* reply = message + messageLength;
    const size_t replyLength = size - head - messageLength;

    // The reply as the port layer decodes it, and its token's signature.
    ql::port::TimeStampReply parsed;
    if (ql::port::ParseTimeStampReply(reply, replyLength, parsed) && parsed.tokenLength > 0) {
        if (parsed.tokenOffset + parsed.tokenLength > replyLength) __builtin_trap();
        ql::port::TimeStampTokenInfo info;
        ql::port::VerifyTimeStampTokenSignature(reply + parsed.tokenOffset, parsed.tokenLength, info);
    }

    const int length = static_cast<int>(replyLength);
    // The reply's bytes as a token of their own.
    unsigned char imprint[20];
    ql::VerifyTimeStampToken(imprint, length, reply);
    // The conversion of a reply's status block (the destination has the room its contract asks).
    std::vector<unsigned char> moved(replyLength + 50);
    int movedLength = 0;
    ql::ConvertTSResponse(length, moved.data(), reply, &movedLength);

    // The message's signature value, and the whole road of a reply another library fetched.
    std::vector<uint8_t> signature;
    ql::port::MessageSignerSignature(message, messageLength, signature);
    unsigned char* stamped = nullptr;
    int stampedLength = 0;
    if (ql::TimeStampFromResponse(length, message, static_cast<int>(messageLength), reply, &stamped, &stampedLength) == 1) {
        std::vector<uint8_t> again;
        // A stamped message still has its signer's signature.
        if (!ql::port::MessageSignerSignature(stamped, static_cast<size_t>(stampedLength), again)) __builtin_trap();
        delete[] stamped;
    }
    return 0;
}
