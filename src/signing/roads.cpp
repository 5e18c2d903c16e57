#include "signing/roads.h"

#include "certs/keysource.h"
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
    switch (KeySourceOf(k)) {
        case KeySource::BuiltinPfx: return Road::BuiltinPfx;
        case KeySource::StoreCert: return Road::StoreCert;
        case KeySource::ResourcePfx: return Road::ResourcePfx;
        case KeySource::PfxFile: return Road::PfxFile;
        case KeySource::AppliedPfx: return Road::AppliedPfx;
        case KeySource::RemoteService:
        case KeySource::Device: break;
    }
    const int outMode = EffectiveOutMode(k, r.outMode);
    const bool sm2 = r.keyType == QL_KEYTYPE_SM2;
    const bool driverInfo = r.keyType == QL_KEYTYPE_DRIVER_RSA_INFO;
    if (r.signatureMode == 2 && sm2) return Road::HashSm2;
    if (r.signatureMode == 2 || k == QL_KEY_USBKEY_DIGEST) return Road::DigestSigning;
    if (outMode >= 100 && ((r.signatureMode == 0 && !driverInfo && !sm2) || (r.signatureMode == 1 && !sm2)))
        return Road::Service;
    if (driverInfo || sm2) return Road::DriverSignInfo;
    return Road::LocalCipher;
}

Placeholder PlaceholderOf(Road road) {
    switch (road) {
        case Road::Service: return {kSignClientFailed, "service case"};
        case Road::DriverSignInfo: return {kSignDriverSizeFailed, "driver signature-information road"};
        default: return {kSignCipherSigningFailed, "local signing road"};
    }
}

}  // namespace ql
