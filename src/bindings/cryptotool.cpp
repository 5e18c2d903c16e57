#include "bindings/cryptotool.h"

namespace ql {

CryptoToolSession::~CryptoToolSession() { Close(); }

bool CryptoToolSession::Open() {
    Close();
    if (!lib_.Load("cryptotool.dll")) return false;
    auto create = lib_.Entry<PFN_CreateCryptoTool>("CreateCryptoTool");
    destroy_ = lib_.Entry<PFN_DestroyCryptoTool>("DestroyCryptoTool");
    if (!create || !destroy_) {
        Close();
        return false;
    }
    tool_ = create();
    if (!tool_) {
        Close();
        return false;
    }
    return true;
}

void CryptoToolSession::Close() {
    if (tool_ && destroy_) destroy_(tool_);
    tool_ = nullptr;
    destroy_ = nullptr;
    lib_.Free();
}

}  // namespace ql
