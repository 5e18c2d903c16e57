// The digest-signing road: the signer signs a DigestInfo of the digest (or of the digest's own
// SHA-1 in signature mode 2) through the USB-key driver, gets a signature from a web address,
// the QR-code client or a service case, or, when the driver has no signing entry, signs with a
// certificate of the "MY" store. Taken for signature mode 2 with any key type but 201, and for
// key source 2016 in the other modes.
#pragma once

#include <cstdint>

#include "signing/roadcall.h"

namespace ql {

// The 15 bytes in front of a SHA-1 value in its DER DigestInfo (PKCS #1).
extern const uint8_t kSha1DigestInfoPrefix[15];

// The whole road: answers the signer's code (0 once the content file is written).
int DigestSigningRoad(RoadCall& call);

// The store fallback: the "MY" store's certificate equal to the caller's (without one: the first
// with a signature key) signs a detached PKCS#7, over the 20 digest bytes in signature mode 2
// and over the signed range of the prepared file (streamed) in the other modes.
// 2 store not opened; 3 no certificate; 30 key not acquired; 7 signing failed (also: the
// provider refused the PIN, nothing to sign, or a container over 4096 bytes); else the output
// step's code.
int SignByStoreFallback(RoadCall& call);

}  // namespace ql
