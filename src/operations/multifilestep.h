// The multi-file step of the multi-signature export (out mode 2, after the first generator pass):
// the prepared file joins the multi-file list carried by the option "multifileinfo", the list
// goes to the list signer, a non-RSA key's signatures are combined with the certificate, the
// option (and then the process's last list) receives the new list, and the signer's certificate
// comes back for the signing steps.
#pragma once

#include <functional>
#include <string>

#include "port/crypto.h"
#include "port/markup.h"
#include "signers/signrequest.h"

namespace ql {

// The list signer, as GetQRCodeSign: (list, signed list out, certificate out as Base64 DER,
// tragerSn, uniscid, entname) -> 0 or a failure code.
using MultiFileListSigner = std::function<int(const std::string&, std::string&, std::string&, const std::string&,
                                              const std::string&, const std::string&)>;

// The identity texts of the QR-code step, empty when it did not run.
struct QrIdentity {
    std::string tragerSn;
    std::string uniscid;
    std::string entname;
};

// Step results, as the export answers them.
enum MultiFileStepCode {
    kMultiFileStepOk = 0,
    kMultiFileNotAdded = 1,       // AddCurFileInfoToList failed
    kMultiFileNotSigned = 2,      // the list signer failed
    kMultiFileNotCombined = 3,    // MultiFileCombinSignature failed
    kMultiFileBadCertificate = 100  // the signer's certificate does not decode
};

// Runs the step over the option document: the request's signature mode and data length, the
// prepared file at `preparedFile`, `notRsaKey` as the QR-code step reported it. On 0 `cert` holds
// the signer's certificate. On a failure before the new list the option keeps its text.
int RunMultiFileStep(port::Markup& options, const SignRequest& request, const std::string& preparedFile,
                     const QrIdentity& identity, bool notRsaKey, const MultiFileListSigner& signer,
                     port::CertContextPtr& cert);

}  // namespace ql
