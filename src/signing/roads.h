// The road table: which signer a signing call takes, chosen in one place from the key source,
// the key type and the signature mode. Roads delegated to a signer of their own sign; the others
// run the general road's digest steps first: road A chooses further by key type and out mode
// (signing/roada.h), roads B and C are signing/digestroad.h and signing/hashsm2road.h.
#pragma once

namespace ql {

enum class Road {
    BuiltinPfx,      // key source 1: the built-in PFX of the settings
    StoreCert,       // key source 2: the MY store
    ResourcePfx,     // key sources 10000..10999: a PFX resource
    PfxFile,         // key source 100: the PFX file of the options
    AppliedPfx,      // key sources -6, -7: a PFX applied for online, deleted after signing
    HashSm2,         // general road, signature mode 2 with an SM2 key (road C)
    DigestSigning,   // general road, signature mode 2 or key source 2016 (road B)
    RoadA            // general road, modes 0 and 1: by key type and out mode
};

struct RoadRequest {
    int keySource = 0;      // nIsDemo
    int outMode = 0;        // nOutMode as the block holds it
    int keyType = 0;        // nKeyType
    int signatureMode = 0;  // nSignatureMode
};

// The out mode a key source implies (-3: 101, -4: 103), else `outMode` itself.
int EffectiveOutMode(int keySource, int outMode);

Road ChooseRoad(const RoadRequest& request);

}  // namespace ql
