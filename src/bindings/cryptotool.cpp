/*
 * Owns one loaded tool library and the one object it creates, and forwards digest and key
 * operations to that object. Open must succeed first; until then, and after Close, each operation
 * answers 1 without a call. Every failed step in Open ends with nothing held, and the destructor
 * closes whatever is still open.
 */
#include "bindings/cryptotool.h"

namespace ql {

CryptoToolSession::~CryptoToolSession() { Close(); }

bool CryptoToolSession::Open() {
    // Releasing an earlier session first keeps a second Open from losing its object.
    Close();
    if (!lib_.Load("cryptotool.dll")) return false;
    auto create = lib_.Entry<PFN_CreateCryptoTool>("CreateCryptoTool");
    destroy_ = lib_.Entry<PFN_DestroyCryptoTool>("DestroyCryptoTool");
    // Both entries are required before anything is created, so no object exists that Close could
    // not destroy.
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

#define QL_VENDOR_OBJECT_CALL __attribute__((no_sanitize("vptr")))

QL_VENDOR_OBJECT_CALL int CryptoToolSession::Init(int reserved) { return tool_ ? tool_->Init(reserved) : 1; }

QL_VENDOR_OBJECT_CALL int CryptoToolSession::Update(const unsigned char* data, int length) {
    return tool_ ? tool_->Update(data, length) : 1;
}

QL_VENDOR_OBJECT_CALL int CryptoToolSession::Final(unsigned char* digest, int* digestLength) {
    return tool_ ? tool_->Final(digest, digestLength) : 1;
}

QL_VENDOR_OBJECT_CALL int CryptoToolSession::SetPublicKeyAndUserId(const unsigned char* x, int xLength,
                                                                   const unsigned char* y, int yLength,
                                                                   const char* userId, int userIdLength) {
    return tool_ ? tool_->SetPublicKeyAndUserId(x, xLength, y, yLength, userId, userIdLength) : 1;
}

QL_VENDOR_OBJECT_CALL int CryptoToolSession::GetCertPublicKeyXY(const unsigned char* cert, int certLength,
                                                                unsigned char* x, int* xLength, unsigned char* y,
                                                                int* yLength) {
    return tool_ ? tool_->GetCertPublicKeyXY(cert, certLength, x, xLength, y, yLength) : 1;
}

void CryptoToolSession::Close() {
    // The object goes before the library, since the code that destroys it lives there. Nulling the
    // pointers afterwards makes a repeated Close harmless.
    if (tool_ && destroy_) destroy_(tool_);
    tool_ = nullptr;
    destroy_ = nullptr;
    lib_.Free();
}

}  // namespace ql
