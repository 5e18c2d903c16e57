/*
 * Turns the caller's digest into a list key by hashing it once more with SHA-1, then hands the
 * text stored under that key to OutputSignInfo, without computing a signature here.
 */
#include "signing/hashsm2road.h"

#include <string>
#include <vector>

#include "crypto/digests.h"
#include "signing/multifilelookup.h"
#include "signing/roadendings.h"
#include "signing/signer.h"

namespace ql {
namespace {
const char* const kName = kSignerName;
}  // namespace

int HashSm2Road(RoadCall& call) {
    const SignRequest& p = call.request;
    std::vector<uint8_t> d2(20);
    unsigned d2Length = 0;
    // The empty test comes first, so CalcSHA1Digest is not called without input; both cases answer
    // 11.
    if (call.digest.empty() ||
        CalcSHA1Digest(call.digest.data(), static_cast<int>(call.digest.size()), d2.data(), &d2Length) != 0) {
        call.log("%s...C1:SHA-1 of the digest failed", kName);
        return kSignRequestNotOpened;
    }
    std::string signInfo;
    if (p.outMode == QL_OUT_MULTIFILE) {
        switch (LookUpListEntry(call.options, HexOf(d2.data(), d2Length, true), signInfo)) {
            case ListLookup::Found: break;
            case ListLookup::NoOption:
                call.log("%s...C2:option multifileinfo missing", kName);
                return kSignOptionMissing;
            // Also taken for a list that does not read, which LookUpListEntry answers as NoEntry.
            default:
                call.log("%s...C2:no entry of the multi-file list for the digest", kName);
                return kSignCipherSigningFailed;
        }
    } else {
        call.log("%s...C2:out mode %d has no signature information; an empty one is written", kName, p.outMode);
    }
    return OutputSignInfo(call, signInfo, true, false);
}

}  // namespace ql
