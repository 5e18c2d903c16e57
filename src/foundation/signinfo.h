// The signature-information document (SignInfoDocument) that some signing roads return in place
// of a PKCS#7: the root "signinfo" with "signdata" (Base64 of the signature, or a list entry's
// text) and "certdata" (Base64 of the signer's DER certificate), and after a SuresecTSA stamp
// "tsadata", "tsatime" and "tsacert". Written one element per line, texts escaped as XML needs.
#pragma once

#include <string>
#include <string_view>

namespace ql {

// The document text with "signdata" and "certdata" in this order (empty texts give empty
// elements).
std::string BuildSignInfoDocument(std::string_view signData, std::string_view certData);

// Inserts "tsadata" (Base64 of the token), "tsatime" (UTC, "%04d-%02d-%02d %02d:%02d:%02d") and
// "tsacert" (Base64 of the authority's certificate), in this order, right after the root's child
// "signdata". False, text unchanged, when the text is not XML or has no "signdata".
bool AddSignInfoTimeStamp(std::string& document, std::string_view tsaData, std::string_view tsaTime,
                          std::string_view tsaCert);

}  // namespace ql
