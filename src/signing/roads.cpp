#include "signing/roads.h"

#include "quillora/Quillora.h"
#include "signing/signer.h"

namespace ql {

int EffectiveOutMode(int keySource, int outMode) {
    if (keySource == QL_KEY_REMOTE_TEMPCERT) return QL_OUT_TEMPCERT;
    if (keySource == QL_KEY_REMOTE_JSONRPC) return QL_OUT_JSONRPC;
    return outMode;
}

Road ChooseRoad(const RoadRequest& r) {
    const int k = r.keySource;
    if (k == QL_KEY_BUILTIN_PFX) return Road::BuiltinPfx;
    if (k == QL_KEY_STORE_CERT) return Road::StoreCert;
    if (k >= QL_KEY_RESOURCE_PFX_FIRST && k <= QL_KEY_RESOURCE_PFX_LAST) return Road::ResourcePfx;
    if (k == QL_KEY_PFX_FILE) return Road::PfxFile;
    if (k == QL_KEY_ONLINE_APPLY_A || k == QL_KEY_ONLINE_APPLY_B) return Road::AppliedPfx;
    if (r.signatureMode == 2 && r.keyType == QL_KEYTYPE_SM2) return Road::HashSm2;
    if (r.signatureMode == 2 || k == QL_KEY_USBKEY_DIGEST) return Road::DigestSigning;
    return Road::RoadA;
}

Placeholder PlaceholderOf(Road road) {
    switch (road) {
        case Road::HashSm2: return {kSignRequestNotOpened, "hash-mode SM2 road"};
        case Road::DigestSigning: return {kSignDriverRefused, "digest-signing road"};
        default: return {kSignClientFailed, "road"};
    }
}

}  // namespace ql
