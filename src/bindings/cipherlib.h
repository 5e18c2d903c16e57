// Binding of the cipher library "ZUVeruvIvo.dll" (libZUVeruvIvo.so): SHA-1 over a file and
// PKCS#7 signatures with a certificate's key. Loaded from this library's own folder only (it
// receives the PIN), each time an operation needs it, and freed when the binding goes.
//
// The entries, in record order, and their arguments as the callers pass them (all answer an int,
// 0 = success; a missing entry makes its wrapper answer 4041 without a call):
//   CalcHash_SHA1_D(file path, data length, digest buffer (1024 bytes), int* digest length,
//                   working-buffer size, error text (1024 bytes))
//   SignMessage_SHA1_ALL(file path, certificate context, signature buffer, int* signature
//                   length in/out, working-buffer size, PIN)
//   VerifySignMessage_D, VerifySignMessage_ALL, VerifySignMessage_Hash: looked up, never called
//   SignMessage_SHA1_D(file path, data length, certificate context, signature buffer, int*
//                   signature length in/out, working-buffer size, PIN)
//   GetSignedMsg: looked up, never called
// The certificate context crosses as CipherCertContext, the leading fields of CERT_CONTEXT.
#pragma once

#include <cstdint>
#include <string>

#include "port/crypto.h"
#include "bindings/binding.h"
#include "port/dynlib.h"

namespace ql {

extern "C" {
struct CipherCertContext {
    uint32_t dwCertEncodingType;  // X509_ASN_ENCODING | PKCS_7_ASN_ENCODING (0x10001)
    const uint8_t* pbCertEncoded;
    uint32_t cbCertEncoded;
};
typedef int (*CalcHash_SHA1_D_Fn)(const char*, int, unsigned char*, int*, int, char*);
typedef int (*SignMessage_SHA1_ALL_Fn)(const char*, const CipherCertContext*, unsigned char*, int*, int, const char*);
typedef int (*SignMessage_SHA1_D_Fn)(const char*, int, const CipherCertContext*, unsigned char*, int*, int,
                                     const char*);
typedef int (*CipherUnusedFn)();
}

constexpr int kCipherEntryMissing = 4041;

// The working-buffer sizes the callers try in turn: 100 MiB, 50 MiB, 10 MiB, 1 MiB.
extern const int kCipherBufferSizes[4];

class CCipherLibHelper {
public:
    // Clears the record and binds the library (the answer of LoadDll is not kept).
    CCipherLibHelper();
    ~CCipherLibHelper() = default;
    CCipherLibHelper(const CCipherLibHelper&) = delete;
    CCipherLibHelper& operator=(const CCipherLibHelper&) = delete;

    // Frees a library loaded before and loads the cipher library from this library's own folder
    // ("libZUVeruvIvo.so" beside the module path, which stays as it is). 0 bound; 1 not loaded;
    // 2 loaded but CalcHash_SHA1_D missing.
    int LoadDll();
    bool IsLoaded() const { return m_lib.IsLoaded(); }
    const std::string& LoadedPath() const { return m_lib.Path(); }

    int CalcHash_SHA1_D(const char* path, int dataLen, unsigned char* digest, int* digestLen, int bufferSize,
                        char* errText);
    int SignMessage_SHA1_ALL(const char* path, const port::CertContext& cert, unsigned char* sig, int* sigLen,
                             int bufferSize, const char* pin);
    int SignMessage_SHA1_D(const char* path, int dataLen, const port::CertContext& cert, unsigned char* sig,
                           int* sigLen, int bufferSize, const char* pin);

    friend void ReleaseDllModule(CCipherLibHelper& helper);

private:
    port::DynLib m_lib;
    CalcHash_SHA1_D_Fn m_CalcHash_SHA1_D = nullptr;
    SignMessage_SHA1_ALL_Fn m_SignMessage_SHA1_ALL = nullptr;
    CipherUnusedFn m_VerifySignMessage_D = nullptr;
    CipherUnusedFn m_VerifySignMessage_ALL = nullptr;
    CipherUnusedFn m_VerifySignMessage_Hash = nullptr;
    SignMessage_SHA1_D_Fn m_SignMessage_SHA1_D = nullptr;
    CipherUnusedFn m_GetSignedMsg = nullptr;
    EntryList m_entries;
};

void ReleaseDllModule(CCipherLibHelper& helper);

// CalcHash_SHA1_D with the buffer sizes tried in turn until one answers 0: the 20-byte digest
// of the file's first `dataLen` bytes. The last answer (4041 when unbound) otherwise.
int CalcFileSha1WithCipherLib(CCipherLibHelper& helper, const std::string& path, int dataLen,
                              unsigned char digest[20]);

}  // namespace ql
