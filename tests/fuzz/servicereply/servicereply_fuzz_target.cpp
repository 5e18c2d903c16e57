// The fuzz target of the service replies: the bytes are a reply body as a service sends it, parsed
// as the clients parse it, every member the clients read taken as text (the government texts in
// the OEM code page), and the Base64 results that hold a second JSON document opened as well;
// also the signing address's reply (Base64 of an XML text) as the web-signature road reads it, and
// the customer app-signature library's XML replies (the cloud certificate's, the signature objects).
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/jsondoc.h"
#include "services/govenvelope.h"
#include "services/servicesigning.h"
#include "services/signatureprovider.h"
#include "services/websignatureroad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string signature, certificate;
    ql::ParseWebSignatureReply(text, signature, certificate);  // the signing address's XML in Base64
    ql::ParseCloudCertReply(text, signature, certificate);
    std::vector<ql::SignatureObject> objects;
    ql::ParseSignatureObjects(text, objects);
    Json::Value reply;
    if (!ql::ParseJsonReply(text, reply)) return 0;
    ql::GovErrorCode(reply);
    for (const char* member : {"qrimage", "qrid", "certtype", "operflag", "tragerSn", "uniscid", "entname",
                               "signValue", "licenceEntity"})
        ql::GovReplyText(reply, {"message_content", member});
    for (const char* member : {"code", "accToken", "errCode", "status", "msg", "signValue", "signCert"})
        ql::JsonText(reply, {member});
    for (const char* member : {"eventId", "eventData", "accToken", "qrimage", "qrid", "certinfo", "signature"})
        ql::JsonText(reply, {"data", member});
    for (const std::string& stamp : {ql::JsonText(reply, {"stampResult"}), ql::JsonText(reply, {"data", "stampResult"})}) {
        Json::Value inner;
        if (!ql::ParseJsonReply(ql::Base64DecodeString(stamp), inner)) continue;
        ql::JsonText(inner, {"keyInfo", "cert"});
        ql::JsonText(inner, {"signValues", 0, "cert"});
        ql::JsonText(inner, {"signValues", 0, "signValue"});
    }
    return 0;
}
