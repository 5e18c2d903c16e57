// The web-signature clients of two customer deployments: one request carries the data to sign to
// a web service that already knows the signer, and the reply carries the certificate and the
// signature; no QR code, no dialog. Base URLs are the caller's; the key id, request key and system
// code are settings ("WebSignKwbKeyId", "WebSignKwbRequestKey", "WebSignMostrelSysCode"). The
// reply files are deleted before the calls return; the outputs are written only on 0.
#pragma once

#include <string>

namespace ql {

// The signed form post (as the mobile-shield service's) to base URL + "business/sign" over TLS,
// with "userid", "wxid" and "sourcedata". 0 ok; 1 the base URL, user id or wx id is empty
// (nothing is sent); 2 the digest failed; 3 the POST failed; 4 the reply cannot be read or is not
// JSON; 5 status other than "2000"; 6 certinfo or signature empty or missing; 404 an exception.
int GetWebSignatureSignInfo_KWB(const std::string& baseUrl, const std::string& userId, const std::string& wxId,
                                const std::string& sourceData, std::string& certInfo, std::string& signature);

// The government envelope (business type "002", QR type "1201") to base URL +
// "authenticationService/httpserver.do": over TLS with a JSON content type for an https:// URL,
// else a plain POST announcing "application/timestamp-query". The user id's text after its first
// "|" is the user type; the whole text is the uniscid. 0 ok (missing members give empty texts);
// 5 the POST failed, or the reply cannot be read or is not JSON; 6 errorCode other than "0".
int GetWebSignatureSignInfo_VN_Mostrel(const std::string& baseUrl, const std::string& userId,
                                       const std::string& plainValue, std::string& licenceEntity,
                                       std::string& signValue);

}  // namespace ql
