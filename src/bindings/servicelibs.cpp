// The customer libraries of the signature providers: loading, entries, and the buffer rules.
#include "bindings/servicelibs.h"

#include <climits>
#include <vector>

namespace ql {

namespace {
// The text a library left in a buffer of `size` bytes (the spare byte past it stays NUL).
std::string TextOf(const std::vector<char>& buffer, size_t size) {
    // The bound is tested before the byte is read, so a buffer with no NUL in its first `size`
    // bytes gives exactly `size` characters.
    size_t n = 0;
    while (n < size && buffer[n] != '\0') ++n;
    return std::string(buffer.data(), n);
}
}  // namespace

// If the library does not load, the entry pointers keep their null defaults, and the wrappers then
// answer kServiceLibEntryMissing.
GrxAppSignatureLib::GrxAppSignatureLib() {
    if (m_lib.Load("GRXAppSignature.dll")) {
        EntryList()
            .Add("VN_CreateQRCodeReq", m_CreateQRCodeReq)
            .Add("VN_SignByFYCloundCert", m_SignByFYCloundCert)
            .Resolve(m_lib);
    }
}

// The pointers are nulled along with the release, so a wrapper called afterwards reports a missing
// entry instead of jumping into unloaded code.
void GrxAppSignatureLib::Free() {
    m_CreateQRCodeReq = nullptr;
    m_SignByFYCloundCert = nullptr;
    m_lib.Free();
}

// The request id is overwritten whatever the library answers, so the returned code decides whether
// it means anything. Without the entry it stays as it was.
int GrxAppSignatureLib::CreateQRCodeReq(const std::string& params, std::string& requestId,
                                        const std::string& picturePath) {
    if (!m_CreateQRCodeReq) return kServiceLibEntryMissing;
    std::vector<char> buffer(kRequestIdSize + 1, '\0');
    const int answer = m_CreateQRCodeReq(params.c_str(), buffer.data(), picturePath.c_str());
    // The library may have written over the spare byte, so the NUL is put back before the buffer
    // is read as text.
    buffer[kRequestIdSize] = '\0';
    requestId = TextOf(buffer, kRequestIdSize);
    return answer;
}

// The answer and lengthInRange are independent: the library can report success with an unusable
// length, in which case reply keeps its old content. Callers need to check both.
int GrxAppSignatureLib::SignByFYCloundCert(const std::string& signParams, std::string& reply,
                                           bool& lengthInRange) {
    lengthInRange = false;
    if (!m_SignByFYCloundCert) return kServiceLibEntryMissing;
    std::vector<char> buffer(kServiceReplySize + 1, '\0');
    // Tells the library the capacity without the spare byte; on return it holds the length of the
    // reply.
    int length = static_cast<int>(kServiceReplySize);
    const int answer = m_SignByFYCloundCert(signParams.c_str(), buffer.data(), &length);
    buffer[kServiceReplySize] = '\0';
    // Testing for at least 1 first keeps a negative length from turning into a huge size_t. 20480
    // is still accepted, 20481 is not.
    if (length >= 1 && static_cast<size_t>(length) <= kServiceReplySize) {
        lengthInRange = true;
        reply.assign(buffer.data(), static_cast<size_t>(length));
    }
    return answer;
}

NqServiceSignatureLib::NqServiceSignatureLib() {
    if (m_lib.Load("NQServiceSignature.dll")) {
        EntryList().Add("VN_GetServiceSignatureEx", m_GetServiceSignatureEx).Resolve(m_lib);
    }
}

void NqServiceSignatureLib::Free() {
    m_GetServiceSignatureEx = nullptr;
    m_lib.Free();
}

// The signature is cut by the returned length and not at a NUL, so raw bytes containing zeros
// survive. It changes only when lengthInRange comes back true.
int NqServiceSignatureLib::GetServiceSignatureEx(const std::string& params, std::string& signature,
                                                 bool& lengthInRange) {
    lengthInRange = false;
    if (!m_GetServiceSignatureEx) return kServiceLibEntryMissing;
    std::vector<unsigned char> buffer(kServiceReplySize + 1, 0);
    int length = 0;
    const int answer = m_GetServiceSignatureEx(params.c_str(), buffer.data(), &length);
    buffer[kServiceReplySize] = 0;
    if (length >= 1 && static_cast<size_t>(length) <= kServiceReplySize) {
        lengthInRange = true;
        signature.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length));
    }
    return answer;
}

GmInterfaceLib::GmInterfaceLib() {
    if (m_lib.Load("GM_Interface.dll")) {
        EntryList().Add("GetCerXY", m_GetCerXY).Add("SM3Hash_WithXY", m_SM3Hash_WithXY).Resolve(m_lib);
    }
}

void GmInterfaceLib::Free() {
    m_GetCerXY = nullptr;
    m_SM3Hash_WithXY = nullptr;
    m_lib.Free();
}

// Both values are assigned whatever the library answers, so check the code before using them.
int GmInterfaceLib::GetCerXY(const std::string& certDer, std::string& x, std::string& y) {
    if (!m_GetCerXY) return kServiceLibEntryMissing;
    // The entry takes an int length; a size beyond INT_MAX would not survive the cast, so 1 is
    // answered without a call.
    if (certDer.size() > static_cast<size_t>(INT_MAX)) return 1;
    std::vector<char> bx(kGmValueSize + 1, '\0');
    std::vector<char> by(kGmValueSize + 1, '\0');
    const int answer = m_GetCerXY(reinterpret_cast<const unsigned char*>(certDer.data()),
                                  static_cast<int>(certDer.size()), bx.data(), by.data());
    bx[kGmValueSize] = '\0';
    by[kGmValueSize] = '\0';
    x = TextOf(bx, kGmValueSize);
    y = TextOf(by, kGmValueSize);
    return answer;
}

// x and y are handed over as C strings, which fits the NUL-free texts that GetCerXY produces. The
// data goes with an explicit length and may contain zeros.
int GmInterfaceLib::SM3HashWithXY(const void* data, int dataLength, const std::string& x, const std::string& y,
                                  std::string& digest, bool& lengthInRange) {
    lengthInRange = false;
    if (!m_SM3Hash_WithXY) return kServiceLibEntryMissing;
    std::vector<unsigned char> buffer(kGmValueSize + 1, 0);
    int length = 0;
    const int answer = m_SM3Hash_WithXY(static_cast<const unsigned char*>(data), dataLength, x.c_str(), y.c_str(),
                                        buffer.data(), &length);
    buffer[kGmValueSize] = 0;
    // The limit is 64 although the buffer offers 65 bytes, so a reported length of 65 leaves
    // digest unchanged.
    if (length >= 1 && length <= kGmDigestMax) {
        lengthInRange = true;
        digest.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length));
    }
    return answer;
}

}  // namespace ql
