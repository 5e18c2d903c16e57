// The multi-file step of the multi-signature export.
#include "operations/multifilestep.h"

#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "port/clock.h"
#include "services/multifilelist.h"

namespace ql {
namespace {
const char kStep[] = "VN_SignPDF_New_MutiSignature...9.2";
}

// Codes 1 to 3 return before `cert` is assigned and before the signed list reaches the option. The
// caller must have written `preparedFile` already, since its entry in the list is made from it.
int RunMultiFileStep(port::Markup& options, const SignRequest& request, const std::string& preparedFile,
                     const QrIdentity& identity, bool notRsaKey, const MultiFileListSigner& signer,
                     port::CertContextPtr& cert) {
    LogHookProc log = GetLogHook();
    std::string list;
    std::string carried;
    if (FindOption(options, "multifileinfo", carried)) {
        list = Base64DecodeString(carried);
    } else {
        // With no list carried in, `list` stays empty and this file starts a new one; the empty
        // entry remains in the options if a step before the new list fails.
        AppendOption(options, "multifileinfo", "");
    }
    int rc = AddCurFileInfoToList(list, request.signatureMode, request.dataLength, preparedFile);
    if (rc != 0) {
        log("%s.2:file not added %d", kStep, rc);
        return kMultiFileNotAdded;
    }
    std::string signedList, certificate;
    // An empty `signer` counts as a failure with -1, because calling an empty std::function would
    // throw.
    rc = signer ? signer(list, signedList, certificate, identity.tragerSn, identity.uniscid, identity.entname) : -1;
    if (rc != 0) {
        log("%s.3:list not signed %d", kStep, rc);
        return kMultiFileNotSigned;
    }
    if (notRsaKey) {
        rc = MultiFileCombinSignature(signedList, certificate);
        if (rc != 0) {
            log("%s.4:signatures not combined %d", kStep, rc);
            return kMultiFileNotCombined;
        }
    }
    const std::string listBase64 = Base64EncodeString(signedList);
    // The option is replaced before the certificate is decoded, so a return of 100 leaves the new
    // list in place.
    SetOption(options, "multifileinfo", listBase64);
    if (notRsaKey) StoreLastMultiFileList(listBase64);
    log("%s.5:%u", kStep, port::TickCount());

    const std::string der = Base64DecodeString(certificate);
    // This overwrites whatever `cert` held, so it is null when 100 is returned.
    cert = der.empty() ? nullptr : port::CertContext::FromDer(der.data(), der.size());
    if (!cert) {
        log("%s.6:certificate not decoded", kStep);
        return kMultiFileBadCertificate;
    }
    return kMultiFileStepOk;
}

}  // namespace ql
