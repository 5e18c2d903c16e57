// The web-signature road of the opaque multi-signature export: an SM2 signature and its
// certificate fetched from a signing address by the digest of the document, then combined into
// one signature by the USB-key driver (bound with the project name).
//
// The request is a GET of the address followed directly by the digest as lower-case hex; the
// reply is Base64 of an XML text in which "<signaturedata>" holds the Base64 text of the Base64
// signature (decoded twice) and "<certdata>", looked for after it, the Base64 DER certificate. The
// texts are found by a plain search, first occurrence, as the service writes them (the outurl
// roads of the signer read their replies with the same search).
#pragma once

#include <string>
#include <vector>

#include "port/crypto.h"

namespace ql {

// What the road hands on: the driver's combined bytes, the reply's certificate and its simple
// display name (at most 127 bytes, never cut inside a character of two bytes).
struct WebSignature {
    std::vector<unsigned char> combined;
    port::CertContextPtr cert;
    std::string signerName;
};

// The reply limit: a longer reply is refused rather than cut.
constexpr size_t kWebSignatureMaxReply = 1u << 20;

enum WebSignatureResult {
    kWebSignatureOk = 0,
    kWebSignatureFailed = 11,       // no reply, too long, not the expected text, driver refused
    kWebSignatureUnreachable = 404  // the address is not one, or nothing answers there
};

// The searched reading: the text between the first "<signaturedata>" and the next
// "</signaturedata>", and the one between "<certdata>" and "</certdata>" searched after the
// signature's opening tag (so "certdata" must follow "signaturedata"). Missing parts are empty.
void SearchOuturlReply(const std::string& reply, std::string& certData, std::string& signatureData);

// The reply text's two values, Base64-decoded as the road takes them (the signature twice). False
// when either element is missing or either value decodes to nothing.
bool ParseWebSignatureReply(const std::string& replyBase64, std::string& signature, std::string& certificateDer);

// Runs the road for the lower-case hex digest; `logName` opens its log lines.
int FetchWebSignature(const std::string& outUrl, const std::string& digestHex, const char* logName, WebSignature& out);

}  // namespace ql
