// The two endings every signing road takes (a container or a signature-information document),
// which also record in the call the window form its content file holds for the export's second
// pass, and small helpers the roads share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "signing/roadcall.h"
#include "signing/sigbuffer.h"
#include "signing/signature_output.h"

namespace ql {

// The name every signer log line starts with.
extern const char kSignerName[];

// The container ending: the time stamp as the block asks, then the hexadecimal window.
int OutputContainer(RoadCall& call, const SignatureBuffer& buffer, TsadllForm tsadll);
// The signature-information ending: the SuresecTSA stamp when `stamp` is set and the block asks
// for it, then the document as it stands or as its Base64, as a text window.
int OutputSignInfo(RoadCall& call, const std::string& document, bool stamp, bool asBase64);

// The Base64 of the signer certificate's DER bytes; empty without a certificate.
std::string SignerCertificateBase64(const RoadCall& call);

// Upper-case ("%02X") or lower-case ("%02x") hexadecimal of bytes.
std::string HexOf(const uint8_t* bytes, size_t length, bool upper);

}  // namespace ql
