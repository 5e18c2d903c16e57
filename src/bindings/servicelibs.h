// Bindings of the customer libraries the signature providers call, each loaded by name when its
// binding is made and freed when the binding goes (once per provider run):
//   "GRXAppSignature.dll"    VN_CreateQRCodeReq(parameters, request id [100], picture path)
//                            VN_SignByFYCloundCert(parameters, reply [20480], int* length = 20480)
//   "NQServiceSignature.dll" VN_GetServiceSignatureEx(parameters, signature [20480], int* length = 0)
//   "GM_Interface.dll"       GetCerXY(certificate DER, length, X [65], Y [65])
//                            SM3Hash_WithXY(data, length, X, Y, digest [65], int* digest length)
// The wrappers own every buffer they hand over: zero-filled, of the size the library is told
// plus one spare byte that stays NUL whatever the library writes, and a length the library
// returns is used only when it lies inside its buffer (`lengthInRange`). A wrapper of a missing
// entry answers kServiceLibEntryMissing without a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bindings/binding.h"
#include "port/dynlib.h"

namespace ql {

constexpr int kServiceLibEntryMissing = -1;

constexpr size_t kRequestIdSize = 100;
constexpr size_t kServiceReplySize = 20480;
constexpr size_t kGmValueSize = 65;
constexpr int kGmDigestMax = 64;

extern "C" {
typedef int (*CreateQRCodeReq_Fn)(const char* params, char* requestId, const char* picturePath);
typedef int (*SignByFYCloundCert_Fn)(const char* signParams, char* reply, int* replyLength);
typedef int (*GetServiceSignatureEx_Fn)(const char* params, unsigned char* signature, int* signatureLength);
typedef int (*GetCerXY_Fn)(const unsigned char* cert, int certLength, char* x, char* y);
typedef int (*SM3Hash_WithXY_Fn)(const unsigned char* data, int dataLength, const char* x, const char* y,
                                 unsigned char* digest, int* digestLength);
}

class GrxAppSignatureLib {
public:
    GrxAppSignatureLib();
    GrxAppSignatureLib(const GrxAppSignatureLib&) = delete;
    GrxAppSignatureLib& operator=(const GrxAppSignatureLib&) = delete;

    bool IsLoaded() const { return m_lib.IsLoaded(); }
    bool HasCreateQRCodeReq() const { return m_CreateQRCodeReq != nullptr; }
    bool HasSignByFYCloundCert() const { return m_SignByFYCloundCert != nullptr; }
    void Free();

    // The request id is the buffer's text (at most 100 characters).
    int CreateQRCodeReq(const std::string& params, std::string& requestId, const std::string& picturePath);
    // The reply is the first `length` bytes when 1 <= length <= 20480.
    int SignByFYCloundCert(const std::string& signParams, std::string& reply, bool& lengthInRange);

private:
    port::DynLib m_lib;
    CreateQRCodeReq_Fn m_CreateQRCodeReq = nullptr;
    SignByFYCloundCert_Fn m_SignByFYCloundCert = nullptr;
};

class NqServiceSignatureLib {
public:
    NqServiceSignatureLib();
    NqServiceSignatureLib(const NqServiceSignatureLib&) = delete;
    NqServiceSignatureLib& operator=(const NqServiceSignatureLib&) = delete;

    bool IsLoaded() const { return m_lib.IsLoaded(); }
    bool HasGetServiceSignatureEx() const { return m_GetServiceSignatureEx != nullptr; }
    void Free();

    // Called with the length preset to 0 (the library is told no capacity); the signature is the
    // first `length` bytes when 1 <= length <= 20480.
    int GetServiceSignatureEx(const std::string& params, std::string& signature, bool& lengthInRange);

private:
    port::DynLib m_lib;
    GetServiceSignatureEx_Fn m_GetServiceSignatureEx = nullptr;
};

class GmInterfaceLib {
public:
    GmInterfaceLib();
    GmInterfaceLib(const GmInterfaceLib&) = delete;
    GmInterfaceLib& operator=(const GmInterfaceLib&) = delete;

    bool IsLoaded() const { return m_lib.IsLoaded(); }
    bool HasEntries() const { return m_GetCerXY && m_SM3Hash_WithXY; }
    void Free();

    // X and Y are the buffers' texts (at most 65 characters each).
    int GetCerXY(const std::string& certDer, std::string& x, std::string& y);
    // The digest is the first `length` bytes when 1 <= length <= 64.
    int SM3HashWithXY(const void* data, int dataLength, const std::string& x, const std::string& y,
                      std::string& digest, bool& lengthInRange);

private:
    port::DynLib m_lib;
    GetCerXY_Fn m_GetCerXY = nullptr;
    SM3Hash_WithXY_Fn m_SM3Hash_WithXY = nullptr;
};

}  // namespace ql
