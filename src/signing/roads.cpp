/*
 * Pure decisions on the request's numbers: a key source with its own signer settles the road at
 * once, the rest are sorted by signature mode and key type.
 */
#include "signing/roads.h"

#include "certs/keysource.h"
#include "quillora/Quillora.h"

namespace ql {

int EffectiveOutMode(int keySource, int outMode) {
    if (keySource == QL_KEY_REMOTE_TEMPCERT) return QL_OUT_TEMPCERT;
    if (keySource == QL_KEY_REMOTE_JSONRPC) return QL_OUT_JSONRPC;
    return outMode;
}

Road ChooseRoad(const RoadRequest& r) {
    const int k = r.keySource;
    switch (KeySourceOf(k)) {
        case KeySource::BuiltinPfx: return Road::BuiltinPfx;
        case KeySource::StoreCert: return Road::StoreCert;
        case KeySource::ResourcePfx: return Road::ResourcePfx;
        case KeySource::PfxFile: return Road::PfxFile;
        case KeySource::AppliedPfx: return Road::AppliedPfx;
        // No return here: only these two kinds reach the tests below.
        case KeySource::RemoteService:
        case KeySource::Device: break;
    }
    // Must stay before the next test, which takes mode 2 with whatever key type is left.
    if (r.signatureMode == 2 && r.keyType == QL_KEYTYPE_SM2) return Road::HashSm2;
    if (r.signatureMode == 2 || k == QL_KEY_USBKEY_DIGEST) return Road::DigestSigning;
    return Road::RoadA;
}

}  // namespace ql
