// SignatureProvider_Standard: the signer's way to a signature made by a service instead of a
// local key. It is handed the document digest, a provider mode and the app-parameter document
// (services/appparams.h), runs the road of that mode and gives back two Base64 texts:
//   100  the customer app-signature library: a QR request, then the QR-code dialog in mode 100
//        polling the library; certificate and raw signature
//   101, 107  the customer service-signature library: a complete DER container (signature only)
//   102  the cloud QR-signing service with the dialog in mode 102; certificate and raw signature
//   108  the customer library's cloud-certificate entry over a "signparams" document made from
//        the Base64 app parameters; certificate and raw signature
// Each run loads and frees the library it needs; the QR pictures of modes 100 and 102 are
// deleted when their dialog has ended, on every path. Neither the parameters nor a reply reach
// the log: only the mode and the codes do.
#pragma once

#include <string>

namespace ql {

enum ProviderMode {
    kProviderAppQr = 100,
    kProviderService = 101,
    kProviderCloudQr = 102,
    kProviderServiceAlt = 107,
    kProviderCloudCert = 108,
};

// Answers of the provider. Modes 100 to 107 share 1, 2, 3 and 101 (their meaning by mode):
//   100: 1 GRXAppSignature missing, 2 "appcompany" unreadable or VN_CreateQRCodeReq missing,
//        3 VN_CreateQRCodeReq failed, 4 "appcompany" is not "100", 101 dialog not confirmed
//   101/107: 1 NQServiceSignature missing, 2 VN_GetServiceSignatureEx missing, 3 it failed or
//        answered a length outside 1 to 20480
//   102: 1 the QR request failed, 2 "appcompany" unreadable, 3 "username" unreadable,
//        101 dialog not confirmed
//   108: 1081 parameters not XML, 1082 library or entry missing, 1083 entry failed, 1084 reply
//        not XML, an element missing, or a reply length outside 1 to 20480
//   any mode: 5 a negative digest length or a missing digest; 9 a mode not listed above
enum ProviderResult {
    kProviderOk = 0,
    kProviderAppCompanyRefused = 4,
    kProviderBadDigest = 5,
    kProviderUnknownMode = 9,
    kProviderNotConfirmed = 101,
    kProviderCertParamsNotXml = 1081,
    kProviderCertLibMissing = 1082,
    kProviderCertEntryFailed = 1083,
    kProviderCertReplyBad = 1084,
};

// `params` is the caller's text (a copy); the outputs keep what they held on every failure, and
// mode 101/107 leaves `certificate` untouched.
int SignatureProvider_Standard(const unsigned char* digest, int digestLength, std::string params, int mode,
                               std::string& certificate, std::string& signature);

// Mode 108's reply: "signresult" holding "result" holding "signdata", then "signcert" (each
// searched forward from the element before). 0 with both texts; 1084 otherwise (`missing` then
// names what was missing; the outputs are untouched).
int ParseCloudCertReply(const std::string& reply, std::string& signature, std::string& certificate,
                        const char** missing = nullptr);

// The digest presentations of the modes.
std::string DigestHexUpper(const unsigned char* digest, int length);
std::string DigestHexLower(const unsigned char* digest, int length);

}  // namespace ql
