// The service-case dispatch: an out mode of 100 or more, on the three roads that hand over to
// the services (road A in mode 0, road A in mode 1, the digest-signing road), selects the case of
// that number among the cases the road offers. A case leaves a DER container in the signature
// buffer, answers a failure code, or (the resource-PFX hand-off) has its delegate write the
// content file. A value the road does not offer answers 118 and leaves the buffer unfilled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "signing/sigbuffer.h"
#include "signing/roadendings.h"

namespace ql {

enum class ServiceRoad { RoadAMode0, RoadAMode1, DigestSigning };

// What a case may use of the call, the digest of its road and the empty buffer.
struct ServiceCaseInput {
    RoadCall& call;
    const uint8_t* digest;
    size_t digestLength;
    SignatureBuffer& buffer;
    bool contentWritten = false;  // set by a hand-off whose delegate wrote the content file
};

using ServiceCaseFn = int (*)(ServiceCaseInput& in);

struct ServiceAnswer {
    int code = 0;                 // 0 with a container in the buffer (or content written)
    bool contentWritten = false;  // the hand-off's delegate wrote the content file: no output step
};

// True when the road offers the case `outMode`.
bool RoadOffersServiceCase(ServiceRoad road, int outMode);

// Runs the case `in.call.request.outMode` of the road: 118 for a value the road does not offer
// (logged with the value); a case not part of this build answers 1.
ServiceAnswer RunServiceCase(ServiceRoad road, ServiceCaseInput& in);

}  // namespace ql
