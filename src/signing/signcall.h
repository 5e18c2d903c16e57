// What one call of the signer hands its roads: the caller's block and options, the signer
// certificate, the prepared file, the PIN, the content file, the log hook and the general
// road's digest; and the two endings every road takes, which also record the window form the
// content file holds for the export's second pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/log.h"
#include "pdfgen/splice.h"
#include "port/crypto.h"
#include "port/markup.h"
#include "quillora/Quillora.h"
#include "signing/sigbuffer.h"
#include "signing/signature_output.h"

namespace ql {

struct SignCall {
    SignPDFParamEx* param = nullptr;
    port::CertContextPtr cert;       // the export's signer certificate; may be null
    port::Markup* options = nullptr;
    const char* dataFile = "";
    int callerDataLength = 0;        // the data length as the export gave it
    int dataLength = 0;              // what the general road hashed
    const char* pin = "";
    const char* contentFile = "";
    LogHookProc log = nullptr;
    uint8_t digest[20] = {};         // the general road's SHA-1 of the signed range
    size_t digestLength = 20;
    WindowForm form = WindowForm::Hex;  // what the content file holds once written
};

// The name every signer log line starts with.
extern const char kSignerName[];

// The container ending: the time stamp as the block asks, then the hexadecimal window.
int OutputContainer(SignCall& call, const SignatureBuffer& buffer, TsadllForm tsadll);
// The signature-information ending: the SuresecTSA stamp when `stamp` is set and the block asks
// for it, then the document as it stands or as its Base64, as a text window.
int OutputSignInfo(SignCall& call, const std::string& document, bool stamp, bool asBase64);

// The Base64 of the signer certificate's DER bytes; empty without a certificate.
std::string SignerCertificateBase64(const SignCall& call);

// Upper-case ("%02X") or lower-case ("%02x") hexadecimal of bytes.
std::string HexOf(const uint8_t* bytes, size_t length, bool upper);

}  // namespace ql
