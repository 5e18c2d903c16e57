/*
 * Turns a project name into a driver folder, loads the USB-key driver found there and routes calls
 * to its entries. The constructor registers the entry pointers under their names first and then
 * loads, because resolving fills just what was registered. From then on a null pointer means
 * "entry not available", and the wrappers answer a code of their own instead of calling through
 * it. CombineSignature builds on the VNCombinSignature wrapper, so a missing entry reaches its
 * caller as an ordinary non-zero answer.
 */
#include "bindings/ordvanedriver.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/digesthex.h"
#include "foundation/log.h"
#include "port/crypto.h"
#include "port/module.h"
#include "port/settings.h"

namespace ql {

// The position in this table ties a name to its pointer: name i is resolved into pOtherEntries[i].
// Adding or removing a name means changing kOtherEntryCount with it, since too short a list would
// leave null names at the end.
const char* const COrdvaneDriverHelper::kOtherEntryNames[kOtherEntryCount] = {
    "VNShowDlg", "VNKeyIsExist", "VNKeyInit", "VNKeyLowFormat", "VNKeyReadBioFlag",
    "VNKeyWriteBioFlag", "VNKeyReadFormatFlag", "VNKeyWriteFormatFlag", "VNKeyReadInitFlag",
    "VNKeyWriteInitFlag", "VNKeyReadLockFlag", "VNKeyWriteLockFlag", "VNKeyReadErrorTimes",
    "VNKeyWriteErrorTimes", "VNKeyReadSerial", "VNKeyCalcHash", "VNKeyReadHash", "VNKeyWriteHash",
    "VNKeyCheckHash", "VNKeyReadUnitId", "VNKeyWriteUnitId", "VNKeyReadUserId", "VNKeyWriteUserId",
    "VNKeyReadMode", "VNKeyWriteMode", "VNKeyGetStatus", "VNKeyReadKeyInfo", "VNKeyWriteKeyInfo",
    "VNKeyReadKeyBaseInfo", "VNKeyWriteKeyBaseInfo", "VNKeyReadSealTime", "VNKeyWriteSealTime",
    "VNKeyReadSealNum", "VNKeyReadSealData", "VNKeyWriteSealData", "VNKeyDelSealData",
    "VNKeyGetSignature", "VNKeyGetPublicKey", "VNVerifySign", "VNGetCertsNumFromIE", "VNRegCerts",
    "VNRemoveAllCertsFromIE", "VNReadStartTime", "VNKeyWriteStartTime", "VNReadLastTime",
    "VNKeyWriteLastTime", "VNSetStartAndLastTime", "VNVerifySealTime", "VNVerifyMessage",
    "VNKeyReadProjectLineTime", "VNReadUserProperties", "VNReadAllData", "SetProjectName",
    "IsSanFangKey", "VNRead_SanFangKey_AllSealInfo",
};

// With the setting "/opt/app" the result is "/opt/app/velmarinry/<hash>/"; the slash is added only
// when the setting lacks one, so "/opt/app/" gives the same folder.
std::string OrdvaneDriverFolder(const std::string& projectName) {
    std::string system = port::Setting("SystemFolder", port::ModuleFolder() + "system");
    if (!system.empty() && system.back() != '/') system += '/';
    char hex[1024] = {};
    // A failed hash gives an empty folder name, which LoadDll leaves out of its search, so just
    // the sibling folder remains.
    if (CalcMD5Hex(projectName.data(), static_cast<int>(projectName.size()), hex) != 0) return {};
    return system + "velmarinry/" + hex + "/";
}

COrdvaneDriverHelper::COrdvaneDriverHelper(const char* pszProjectName) {
    // The list keeps hold of the pointer members themselves, so that a later Resolve can write
    // into them.
    m_entries.Add("VNIsExistCertAndSetPin", pVNIsExistCertAndSetPin)
        .Add("VNKeyReadCspName", pVNKeyReadCspName)
        .Add("VNKeyReadCert", pVNKeyReadCert)
        .Add("VNKeyVerifyUserPin", pVNKeyVerifyUserPin)
        .Add("VNKeyReadCertAndType", pVNKeyReadCertAndType)
        .Add("VNSignMessage", pVNSignMessage)
        .Add("VNParseSignautre", pVNParseSignautre)
        .Add("VNCombinSignature", pVNCombinSignature);
    for (int i = 0; i < kOtherEntryCount; ++i) m_entries.Add(kOtherEntryNames[i], pOtherEntries[i]);
    // A null project name is hashed as the empty text, which still selects a definite folder.
    std::string folder = OrdvaneDriverFolder(pszProjectName ? pszProjectName : "");
    LoadDll(folder);  // a missing driver leaves every entry null; the callers answer for it
}

COrdvaneDriverHelper::~COrdvaneDriverHelper() { m_lib.Free(); }

bool COrdvaneDriverHelper::LoadDll(const std::string& folder) {
    // The entries are cleared before the old driver is freed, so none of them is left pointing
    // into an unloaded library, even when the load below fails.
    m_entries.Clear();
    m_lib.Free();
    // Order matters: the project's own folder comes ahead of the sibling folder.
    std::vector<std::string> folders;
    if (!folder.empty()) folders.push_back(folder);
    folders.push_back(port::Setting("SiblingFolder"));
    if (!m_lib.LoadFrom(folders, "OrdvaneDriver.dll")) {
        GetLogHook()("COrdvaneDriverHelper::LoadDll...1:no driver in %s", folder.c_str());
        return false;
    }
    GetLogHook()("COrdvaneDriverHelper::LoadDll...2:%s", m_lib.Path().c_str());
    m_entries.Resolve(m_lib);
    return true;
}

int COrdvaneDriverHelper::VNSignMessage(const unsigned char* pData, int nDataLen, const char* pszPin,
                                        unsigned char* pSignature, int* pnSignatureLen, int* pnFlag) {
    // Signing has its own code, 2014, so a caller can tell it from the 2015 of the other two
    // wrappers.
    if (!pVNSignMessage) return kDriverSignEntryMissing;
    return pVNSignMessage(pData, nDataLen, pszPin, pSignature, pnSignatureLen, pnFlag);
}

int COrdvaneDriverHelper::VNParseSignautre(int nSelector, const unsigned char* pSignature, int nSignatureLen,
                                           unsigned char* pOut, int* pnOutLen) {
    if (!pVNParseSignautre) return kDriverEntryMissing;
    return pVNParseSignautre(nSelector, pSignature, nSignatureLen, pOut, pnOutLen);
}

int COrdvaneDriverHelper::VNCombinSignature(const unsigned char* pCert, int nCertLen,
                                            const unsigned char* pSignature, int nSignatureLen,
                                            unsigned char* pOut, int* pnOutLen) {
    if (!pVNCombinSignature) return kDriverEntryMissing;
    return pVNCombinSignature(2, pCert, nCertLen, pSignature, nSignatureLen, pOut, pnOutLen);
}

// Suppose the first call names 3000 bytes: a second call that reports 2950 yields 2950 bytes,
// while one that reports 3100 yields -1. The output is cleared at the start and filled at the very
// end, so every failure leaves it empty.
int COrdvaneDriverHelper::CombineSignature(const std::string& certDer, const std::string& signature,
                                           std::vector<unsigned char>& out) {
    out.clear();
    const auto* cert = reinterpret_cast<const unsigned char*>(certDer.data());
    const auto* sig = reinterpret_cast<const unsigned char*>(signature.data());
    const int certLength = static_cast<int>(certDer.size()), signatureLength = static_cast<int>(signature.size());
    int length = 0;
    int rc = VNCombinSignature(cert, certLength, sig, signatureLength, nullptr, &length);
    if (rc != 0) return rc;
    if (length <= 0) return -1;
    std::vector<unsigned char> buffer(static_cast<size_t>(length));
    // Passed in as the buffer's capacity and overwritten with the count written; length keeps the
    // original size for the check below.
    int filled = length;
    rc = VNCombinSignature(cert, certLength, sig, signatureLength, buffer.data(), &filled);
    if (rc != 0) return rc;
    // Checked before the resize, which would otherwise stretch the buffer with zero bytes and pass
    // them off as driver output.
    if (filled <= 0 || filled > length) return -1;
    buffer.resize(static_cast<size_t>(filled));
    out.swap(buffer);
    return 0;
}

// The text is copied into a string because the driver owns it, so the result stays usable after
// the driver is unloaded.
std::string COrdvaneDriverHelper::CspName() const {
    if (!pVNKeyReadCspName) return {};
    const char* name = pVNKeyReadCspName();
    return name ? std::string(name) : std::string();
}

}  // namespace ql
