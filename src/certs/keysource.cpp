/*
 * Maps the number a signing call names to its class by testing the public constants in turn. 10500
 * lies in the resource range, while 5 matches no test and becomes Device, so a new source needs
 * its own test before the last return.
 */
#include "certs/keysource.h"

#include "quillora/Quillora.h"

namespace ql {

KeySource KeySourceOf(int k) {
    if (k == QL_KEY_BUILTIN_PFX) return KeySource::BuiltinPfx;
    if (k == QL_KEY_STORE_CERT) return KeySource::StoreCert;
    if (k >= QL_KEY_RESOURCE_PFX_FIRST && k <= QL_KEY_RESOURCE_PFX_LAST) return KeySource::ResourcePfx;
    if (k == QL_KEY_PFX_FILE) return KeySource::PfxFile;
    if (k == QL_KEY_ONLINE_APPLY_A || k == QL_KEY_ONLINE_APPLY_B) return KeySource::AppliedPfx;
    if (k == QL_KEY_REMOTE_TEMPCERT || k == QL_KEY_REMOTE_JSONRPC) return KeySource::RemoteService;
    return KeySource::Device;
}

}  // namespace ql
