// The endings of the signing roads and the small helpers they share.
#include "signing/roadendings.h"

#include <cctype>

#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "signing/signer.h"

namespace ql {

const char kSignerName[] = "VN_SignPDF_New_SignPDFMessage";

int OutputContainer(RoadCall& call, const SignatureBuffer& buffer, TsadllForm tsadll) {
    if (!buffer.Filled()) {
        // A road that reached the ending without a container must not write the unfilled buffer.
        call.log("%s...output:no container", kSignerName);
        return kSignServiceNotOffered;
    }
    call.textWindow = false;
    return WriteContainerOutput(call.request.timeStamp, buffer.Data(), buffer.Length(), tsadll, call.contentFile, call.log);
}

int OutputSignInfo(RoadCall& call, const std::string& document, bool stamp, bool asBase64) {
    call.textWindow = true;
    return WriteSignInfoOutput(call.request.timeStamp, document, stamp, asBase64, call.contentFile, call.log);
}

std::string SignerCertificateBase64(const RoadCall& call) {
    if (!call.cert) return {};
    std::vector<uint8_t> der = call.cert->Der();
    return Base64Encode(der.data(), der.size());
}

std::string HexOf(const uint8_t* bytes, size_t length, bool upper) {
    std::string hex = HexUpper(bytes, length);
    if (!upper) {
        for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex;
}

}  // namespace ql
