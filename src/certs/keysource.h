// The key sources a signing call names (the host's nIsDemo), classified once: the certificate
// step reads its certificate by this class and the road table (signing/roads.h) signs by it, so
// the two cannot disagree on what a number means.
#pragma once

namespace ql {

enum class KeySource {
    BuiltinPfx,     // 1: the built-in PFX of the settings
    StoreCert,      // 2: the MY store certificate equal to the option "certinfo"
    ResourcePfx,    // 10000..10999: the PFX resource of that number
    PfxFile,        // 100: the options "pfxfilepath" and "pwd"
    AppliedPfx,     // -6, -7: a PFX applied for online, deleted after signing
    RemoteService,  // -3, -4: a remote service signs; no certificate is read beforehand
    Device          // anything else: a USB key, a driver or a service chosen by the out mode
};

KeySource KeySourceOf(int keySource);

}  // namespace ql
