// The binding of the deployment's USB-key driver "OrdvaneDriver.dll" (libOrdvaneDriver.so): made
// on the stack of one operation, it loads the driver from the folder the project name selects,
// looks its 63 entries up by name and unloads the driver when destroyed.
//
// The driver's folder is "<system folder>/velmarinry/<MD5 of the project name, upper-case hex>/",
// the system folder being the setting "SystemFolder" (default: the folder "system" beside the
// library). Because the driver receives the key's PIN, it is loaded only from that folder or the
// settings' "SiblingFolder", never by a bare name through the system's library search.
#pragma once

#include <string>
#include <vector>

#include "bindings/binding.h"
#include "port/dynlib.h"

namespace ql {

// The answers the binding gives for itself.
constexpr int kDriverSignEntryMissing = 2014;   // VNSignMessage
constexpr int kDriverEntryMissing = 2015;       // VNParseSignautre, VNCombinSignature
constexpr int kDriverNoCertAndPinEntry = 1010;  // VNIsExistCertAndSetPin (as the readers count it)

// The driver's entries (the original's standard calling convention is the only one on x86-64).
typedef int (*PFN_VNIsExistCertAndSetPin)(const char* pszPin, const char* pszReserved);
typedef const char* (*PFN_VNKeyReadCspName)(void);  // the text belongs to the driver
typedef int (*PFN_VNKeyReadCert)(unsigned char* pCert, int* pnCertLen);
typedef int (*PFN_VNKeyVerifyUserPin)(const char* pszPin);
typedef int (*PFN_VNKeyReadCertAndType)(unsigned char* pCert, int* pnCertLen, int* pnKeyType);
typedef int (*PFN_VNSignMessage)(const unsigned char* pData, int nDataLen, const char* pszPin,
                                 unsigned char* pSignature, int* pnSignatureLen, int* pnFlag);
typedef int (*PFN_VNParseSignautre)(int nSelector, const unsigned char* pSignature, int nSignatureLen,
                                    unsigned char* pOut, int* pnOutLen);
typedef int (*PFN_VNCombinSignature)(int nKind, const unsigned char* pCert, int nCertLen,
                                     const unsigned char* pSignature, int nSignatureLen,
                                     unsigned char* pOut, int* pnOutLen);

// "<system folder>/velmarinry/<MD5 hex of the name>/" for a project name (empty when never set).
std::string OrdvaneDriverFolder(const std::string& projectName);

class COrdvaneDriverHelper {
public:
    explicit COrdvaneDriverHelper(const char* pszProjectName);
    virtual ~COrdvaneDriverHelper();
    COrdvaneDriverHelper(const COrdvaneDriverHelper&) = delete;
    COrdvaneDriverHelper& operator=(const COrdvaneDriverHelper&) = delete;

    // Frees a driver loaded before, loads the one in `folder` (or the sibling folder) and looks
    // every entry up. False when no driver could be loaded (every entry is then null).
    bool LoadDll(const std::string& folder);
    bool IsLoaded() const { return m_lib.IsLoaded(); }
    const std::string& LoadedPath() const { return m_lib.Path(); }

    // Wrappers that answer the binding's own code when the entry is missing.
    int VNSignMessage(const unsigned char* pData, int nDataLen, const char* pszPin,
                      unsigned char* pSignature, int* pnSignatureLen, int* pnFlag);
    int VNParseSignautre(int nSelector, const unsigned char* pSignature, int nSignatureLen,
                         unsigned char* pOut, int* pnOutLen);
    // Calls the entry with the constant 2 as its first argument.
    int VNCombinSignature(const unsigned char* pCert, int nCertLen, const unsigned char* pSignature,
                          int nSignatureLen, unsigned char* pOut, int* pnOutLen);

    // The two calls of a combination: the length first, then a buffer of that length. 0 with the
    // combined bytes; the driver's (or the binding's) non-zero answer; -1 when the driver names a
    // length that is not positive or grows between the calls (nothing is read past the buffer).
    int CombineSignature(const std::string& certDer, const std::string& signature, std::vector<unsigned char>& out);

    // The CSP name the driver reports; empty when the entry is missing or answers nothing.
    std::string CspName() const;

    // Entries called directly after a null test.
    PFN_VNIsExistCertAndSetPin pVNIsExistCertAndSetPin = nullptr;
    PFN_VNKeyReadCspName pVNKeyReadCspName = nullptr;
    PFN_VNKeyReadCert pVNKeyReadCert = nullptr;
    PFN_VNKeyVerifyUserPin pVNKeyVerifyUserPin = nullptr;
    PFN_VNKeyReadCertAndType pVNKeyReadCertAndType = nullptr;
    PFN_VNSignMessage pVNSignMessage = nullptr;
    PFN_VNParseSignautre pVNParseSignautre = nullptr;
    PFN_VNCombinSignature pVNCombinSignature = nullptr;

    // The entries that are looked up and never called, in the driver's order.
    static constexpr int kOtherEntryCount = 55;
    static const char* const kOtherEntryNames[kOtherEntryCount];
    void* pOtherEntries[kOtherEntryCount] = {};

private:
    port::DynLib m_lib;
    EntryList m_entries;
};

}  // namespace ql
