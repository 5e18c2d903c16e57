// The one signer behind the newer signing exports: turns a prepared file into the content file
// (SignatureContents) by the key source, signing road and time-stamp source of the signing
// request and the option document.
#pragma once

#include "pdfgen/splice.h"
#include "port/crypto.h"
#include "port/markup.h"
#include "signers/signrequest.h"

namespace ql {

// SignDispatchResultCode: the signer's answers (0: the content file has been written).
enum SignDispatchResultCode {
    kSignOk = 0,
    kSignClientFailed = 1,
    kSignTsaRequestFailed = 2,
    kSignStoreNotOpened = 2,
    kSignTsaAnswerInvalid = 3,
    kSignNoStoreCertificate = 3,
    kSignTsaJoinFailed = 4,
    kSignException = 6,
    kSignStoreSigningFailed = 7,
    kSignDigestFailed = 10,
    kSignRequestNotOpened = 11,
    kSignOptionMissing = 12,
    kSignCipherSigningFailed = 13,  // also: no list entry matches; a service reply that is not JSON
    kSignServiceStatus = 15,        // a service answered a status other than its success value
    kSignDriverSizeFailed = 20,
    kSignDriverSigningFailed = 21,
    kSignOuturlMissing = 72,
    kSignOuturlNotOpened = 73,
    kSignOuturlNotXml = 74,
    kSignOuturlNoCertData = 75,
    kSignOuturlNoSignatureData = 76,
    kSignCombineSizeFailed = 77,
    kSignCombineFailed = 78,
    kSignKeyNotAcquired = 30,
    kSignDriverRefused = 112,
    kSignCertificateFailed = 113,
    kSignDerBuildFailed = 114,
    // Not among the original's answers: the prepared file cannot be opened or read, the mode is
    // none of 0, 1 and 2, or the text would not fit the signature window.
    kSignDataFileUnreadable = 115,
    kSignModeInvalid = 116,
    kSignTooLargeForWindow = 117,
    // An out mode of 100 or more that the road does not offer (the unfilled buffer is never written).
    kSignServiceNotOffered = 118
};

// request: the signing request (in and out: the roads may change its key source and out mode,
// which the export writes back into the host's block; its data length is the signed length for
// modes 1 and 2, its PIN the PIN or password text); pCert: the signer certificate or null;
// szContentFile: the content file to create; options: the parsed option document; szDataFile:
// the prepared file; form (optional, out): what the content file holds, for the second pass: Hex
// for a container (and the delegated signers), Text for a signature-information document.
int SignPrepared(SignRequest& request, const port::CertContextPtr& pCert, const char* szContentFile,
                 port::Markup& options, const char* szDataFile, WindowForm* form = nullptr);

}  // namespace ql
