#include "services/websignatureroad.h"

#include "bindings/ordvanedriver.h"
#include "certs/signername.h"
#include "foundation/base64.h"
#include "foundation/log.h"
#include "oldapi/projectname.h"
#include "port/clock.h"
#include "port/http.h"

namespace ql {
namespace {

// The text between `open` and `close`, searched from `from`; `end` receives where it ends.
bool TextBetween(const std::string& text, const char* open, const char* close, size_t from, std::string& value,
                 size_t& end) {
    const std::string o(open), c(close);
    size_t at = text.find(o, from);
    if (at == std::string::npos) return false;
    at += o.size();
    size_t stop = text.find(c, at);
    if (stop == std::string::npos) return false;
    value = text.substr(at, stop - at);
    end = stop + c.size();
    return true;
}

}  // namespace

bool ParseWebSignatureReply(const std::string& replyBase64, std::string& signature, std::string& certificateDer) {
    const std::string xml = Base64DecodeString(replyBase64);
    std::string signatureText, certText;
    size_t end = 0;
    if (!TextBetween(xml, "<signaturedata>", "</signaturedata>", 0, signatureText, end)) return false;
    if (!TextBetween(xml, "<certdata>", "</certdata>", end, certText, end)) return false;
    signature = Base64DecodeString(Base64DecodeString(signatureText));
    certificateDer = Base64DecodeString(certText);
    return !signature.empty() && !certificateDer.empty();
}

int FetchWebSignature(const std::string& outUrl, const std::string& digestHex, const char* logName, WebSignature& out) {
    LogHookProc log = GetLogHook();
    port::HttpGetRequest request;
    if (!port::ParseUrl(outUrl + digestHex, request.url)) {
        log("%s...5.2:the signing address is not a URL", logName);
        return kWebSignatureUnreachable;
    }
    request.maxBytes = kWebSignatureMaxReply;
    request.followRedirects = false;
    const port::HttpGetResult reply = port::Get(request);
    if (reply.failure == port::HttpFailure::Connect) {
        log("%s...5.2:no answer at %s", logName, port::UrlForLog(request.url).c_str());
        return kWebSignatureUnreachable;
    }
    if (reply.failure != port::HttpFailure::None) {
        log("%s...5.2:no reply from %s: %s", logName, port::UrlForLog(request.url).c_str(), reply.message.c_str());
        return kWebSignatureFailed;
    }
    if (reply.cut) {
        log("%s...5.2:reply longer than %u bytes refused", logName, static_cast<unsigned>(kWebSignatureMaxReply));
        return kWebSignatureFailed;
    }
    std::string signature, certDer;
    if (!ParseWebSignatureReply(reply.body, signature, certDer)) {
        log("%s...5.2:reply without signaturedata and certdata (status %ld, %u bytes)", logName, reply.status,
            static_cast<unsigned>(reply.body.size()));
        return kWebSignatureFailed;
    }
    log("%s...5.2:%u", logName, port::TickCount());

    COrdvaneDriverHelper driver(ProjectName().c_str());
    int rc = driver.CombineSignature(certDer, signature, out.combined);
    if (rc != 0) {
        log("%s...5.4:the driver did not combine the signature %d", logName, rc);
        return kWebSignatureFailed;
    }
    log("%s...5.4:%u", logName, port::TickCount());

    out.cert = port::CertContext::FromDer(certDer.data(), certDer.size());
    if (!out.cert) {
        log("%s...5.5:the reply's certificate is not read", logName);
        return kWebSignatureFailed;
    }
    out.signerName = SignerDisplayName(*out.cert);
    log("%s...5.5:%u", logName, port::TickCount());
    return kWebSignatureOk;
}

}  // namespace ql
