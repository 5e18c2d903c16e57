// The outurl request and the two readings of its reply.
#include "signing/outurl.h"

#include "foundation/base64.h"
#include "foundation/options.h"
#include "port/http.h"
#include "port/markup.h"
#include "signing/signer.h"

namespace ql {

int FetchOuturlReply(RoadCall& call, const std::string& hexDigest, bool signInfoKeys, std::string& reply) {
    reply.clear();
    std::string base;
    if (!FindOption(call.options, "outurl", base)) {
        if (signInfoKeys) {
            call.log("%s...outurl:option outurl missing", kSignerName);
            return kSignOuturlMissing;
        }
        // The request is told, as the host reads it back; the digest alone is no address.
        call.request.outMode = 0;
        call.log("%s...outurl:option outurl missing, out mode set to 0", kSignerName);
        return kSignRequestNotOpened;
    }
    // From here on the failures share one code, 73 for key types 200 and 201 and 11 for the
    // others; only the log tells an unparsed address from a failed GET or another status.
    const int noReply = signInfoKeys ? kSignOuturlNotOpened : kSignRequestNotOpened;
    port::HttpGetRequest request;
    // The digest is appended with no separator, so the option has to end right where the digits
    // belong, for example in "id=".
    if (!port::ParseUrl(base + hexDigest, request.url)) {
        call.log("%s...outurl:the address does not parse", kSignerName);
        return noReply;
    }
    request.maxBytes = kOuturlReplyBytes;
    const port::HttpGetResult result = port::Get(request);
    const std::string where = port::UrlForLog(request.url);
    if (result.failure != port::HttpFailure::None) {
        call.log("%s...outurl:GET %s failed: %s", kSignerName, where.c_str(), result.message.c_str());
        return noReply;
    }
    if (result.status != 200) {
        call.log("%s...outurl:GET %s answered %ld", kSignerName, where.c_str(), result.status);
        return noReply;
    }
    call.log("%s...outurl:%zu bytes%s", kSignerName, result.body.size(), result.cut ? " (cut)" : "");
    // A cut body is decoded like a whole one, and 0 says only that a body came; whether its text
    // makes sense is left to the two readings.
    reply = Base64DecodeString(result.body);
    return 0;
}

int ParseOuturlReply(const std::string& reply, std::string& certData, std::string& signatureData) {
    port::Markup doc;
    if (!doc.SetDoc(reply) || !doc.FindElement()) return kSignOuturlNotXml;
    if (!doc.FindChildElement("certdata")) return kSignOuturlNoCertData;
    certData = doc.ChildText();
    // Going back to the start and entering the root again lets the two elements stand in either
    // order. On answer 76 certData is already filled.
    doc.ResetPos();
    doc.FindElement();
    if (!doc.FindChildElement("signaturedata")) return kSignOuturlNoSignatureData;
    signatureData = doc.ChildText();
    return 0;
}

}  // namespace ql
