// The SM2/SM3 signing tool "cryptotool.dll", loaded at run time: it computes the SM2 message
// digest (SM3 over ZA and the data, ZA from the public key and the user identity) for a key the
// library does not hold. The tool hands out an object whose operations sit in fixed slots of its
// table of virtual functions; the declaration below keeps them in those slots.
#pragma once

#include "port/dynlib.h"

namespace ql {

// The tool's object. Slot 0 is never called; there is no virtual destructor (the object is
// released through DestroyCryptoTool), so every operation stays in the slot the tool gives it.
// Each operation answers 0 on success.
class CCryptoTool {
public:
    virtual int Reserved() = 0;                                                          // slot 0
    virtual int Init(int reserved) = 0;                                                  // slot 1
    virtual int Update(const unsigned char* data, int length) = 0;                       // slot 2
    virtual int Final(unsigned char* digest, int* digestLength) = 0;                     // slot 3: 1024-byte buffer
    virtual int SetPublicKeyAndUserId(const unsigned char* x, int xLength, const unsigned char* y, int yLength,
                                      const char* userId, int userIdLength) = 0;         // slot 4
    virtual int GetCertPublicKeyXY(const unsigned char* cert, int certLength, unsigned char* x, int* xLength,
                                   unsigned char* y, int* yLength) = 0;                  // slot 5: 100-byte buffers

protected:
    ~CCryptoTool() = default;
};

typedef CCryptoTool* (*PFN_CreateCryptoTool)();
typedef void (*PFN_DestroyCryptoTool)(CCryptoTool* tool);

// The library and one tool object, both released on every path when this goes.
class CryptoToolSession {
public:
    CryptoToolSession() = default;
    ~CryptoToolSession();
    CryptoToolSession(const CryptoToolSession&) = delete;
    CryptoToolSession& operator=(const CryptoToolSession&) = delete;

    // Loads "cryptotool.dll" by its bare name, looks up both entries and makes the object. False
    // (nothing held) when the library, an entry or the object is missing.
    bool Open();
    bool IsOpen() const { return tool_ != nullptr; }
    // The object's operations: each answers the tool's code (1 when nothing is open).
    // The object comes from the tool's library and is of a type of its own, so these calls are
    // exempt from the sanitizer's dynamic-type check; the slot order above is what binds them.
    int Init(int reserved);
    int Update(const unsigned char* data, int length);
    int Final(unsigned char* digest, int* digestLength);
    int SetPublicKeyAndUserId(const unsigned char* x, int xLength, const unsigned char* y, int yLength,
                              const char* userId, int userIdLength);
    int GetCertPublicKeyXY(const unsigned char* cert, int certLength, unsigned char* x, int* xLength,
                           unsigned char* y, int* yLength);
    // Releases the object and the library (also done by the destructor).
    void Close();

private:
    port::DynLib lib_;
    PFN_DestroyCryptoTool destroy_ = nullptr;
    CCryptoTool* tool_ = nullptr;
};

}  // namespace ql
