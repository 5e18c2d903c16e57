// The one signer behind the newer signing exports: turns a prepared file into the content file
// (SignatureContents) by the key source, signing road and time-stamp source of the parameter
// block and the option document.
#pragma once

#include "port/crypto.h"
#include "port/markup.h"
#include "quillora/Quillora.h"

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
    kSignCipherSigningFailed = 13,
    kSignDriverSizeFailed = 20,
    kSignDriverSigningFailed = 21,
    kSignKeyNotAcquired = 30,
    kSignDriverRefused = 112,
    kSignCertificateFailed = 113,
    kSignDerBuildFailed = 114,
    // Not among the original's answers: the prepared file cannot be opened or read, the mode is
    // none of 0, 1 and 2, or the text would not fit the signature window.
    kSignDataFileUnreadable = 115,
    kSignModeInvalid = 116,
    kSignTooLargeForWindow = 117
};

// pParam: the caller's block (in and out); pCert: the signer certificate or null; szContentFile:
// the content file to create; options: the parsed option document; nDataLength: the signed
// length for modes 1 and 2; szDataFile: the prepared file; szPin: the PIN or password text.
int SignPrepared(SignPDFParamEx* pParam, const port::CertContextPtr& pCert,
                                  const char* szContentFile, port::Markup& options, int nDataLength,
                                  const char* szDataFile, const char* szPin);

}  // namespace ql
