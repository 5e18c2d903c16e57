// Key reading and signing of the older interface, over its process-wide SignPDFGlobalParam:
// ReadCertAndSetPin finds the USB key's certificate and hands the key its PIN before a signature
// is prepared; SignPDFMessage signs the prepared update file with the user's store certificate;
// SignPDFMessageByBuiltinPFX signs it with the built-in PFX (server signature). No exception
// leaves them.
#pragma once

namespace ql {

// Clears the signer name, then records the key certificate (or none) in pKeyCertContext, its
// store certificate's display name in szSignerName and bNoKeyCert. A PIN the provider refuses is
// not presented again (no certificate is recorded then). Answers 0.
int ReadCertAndSetPin();

// Detached PKCS#7 over the whole szTmpAppenFileName file with the MY-store certificate equal to
// the recorded key certificate (without one: the first certificate with a signature key),
// written as SignatureContents to szTmpSignMessage. 1 written; 0 failure.
int SignPDFMessage();

// The same with the first certificate of the built-in PFX. 1 written; 0 failure.
int SignPDFMessageByBuiltinPFX();

}  // namespace ql
