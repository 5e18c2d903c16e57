// The outurl request: the option "outurl" followed by the digest in hexadecimal, fetched with one
// GET; the reply is Base64 of a small XML text holding "certdata" and "signaturedata" (both
// Base64). Two readings of the reply: the driver's signature-information key types parse it as
// XML, every other road searches it for the two elements.
#pragma once

#include <string>

#include "services/websignatureroad.h"
#include "signing/roadendings.h"

namespace ql {

// The bytes of a reply that are read; the rest is not.
constexpr size_t kOuturlReplyBytes = 10240;

// Fetches the reply and decodes it from Base64 into `reply`. `signInfoKeys`: key types 200 and 201,
// whose codes are 72 (no "outurl") and 73 (no reply); for the others a missing "outurl" sets
// the request's out mode to 0 (the host's block receives it) and answers 11 without sending
// anything, and no reply answers 11. A reply of a status other than 200 counts as no reply.
int FetchOuturlReply(RoadCall& call, const std::string& hexDigest, bool signInfoKeys, std::string& reply);

// The parsed reading: 0 with the texts of the root's "certdata" and, after a reset, of
// "signaturedata"; 74 not XML; 75 no "certdata"; 76 no "signaturedata".
int ParseOuturlReply(const std::string& reply, std::string& certData, std::string& signatureData);

// The searched reading, SearchOuturlReply, is services/websignatureroad.h's: the web-signature
// road of the opaque export reads its reply the same way.

}  // namespace ql
