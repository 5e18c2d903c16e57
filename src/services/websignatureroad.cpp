/*
 * Fetches a ready-made signature over HTTP and turns it into the combined form the export needs.
 * FetchWebSignature sends the digest as part of the address, ParseWebSignatureReply decodes the
 * body with the help of SearchOuturlReply, and the USB-key driver joins certificate and signature.
 * The certificate is then opened to obtain the signer's name. The steps depend on one another in
 * that order, and the first failure ends the run with a result code and a log line.
 */
#include "services/websignatureroad.h"

#include "bindings/ordvanedriver.h"
#include "certs/signername.h"
#include "foundation/base64.h"
#include "foundation/log.h"
#include "oldapi/projectname.h"
#include "port/clock.h"
#include "port/http.h"

namespace ql {

// Clears both outputs first, so a missing part cannot show a value from an earlier call. In
// "<signaturedata>QQ==</signaturedata><certdata>Qg==</certdata>" the signature text spans 15 to 19
// and the certificate text 45 to 49.
void SearchOuturlReply(const std::string& reply, std::string& certData, std::string& signatureData) {
    certData.clear();
    signatureData.clear();
    static const std::string kSigOpen = "<signaturedata>", kSigClose = "</signaturedata>";
    static const std::string kCertOpen = "<certdata>", kCertClose = "</certdata>";
    size_t sig = reply.find(kSigOpen);
    if (sig == std::string::npos) return;
    size_t sigStart = sig + kSigOpen.size();
    size_t sigEnd = reply.find(kSigClose, sigStart);
    if (sigEnd != std::string::npos) signatureData = reply.substr(sigStart, sigEnd - sigStart);
    // The search restarts at the signature's text and not at its closing tag, so the certificate
    // is still found when that closing tag is missing.
    size_t cert = reply.find(kCertOpen, sigStart);
    if (cert == std::string::npos) return;
    size_t certStart = cert + kCertOpen.size();
    size_t certEnd = reply.find(kCertClose, certStart);
    if (certEnd != std::string::npos) certData = reply.substr(certStart, certEnd - certStart);
}

bool ParseWebSignatureReply(const std::string& replyBase64, std::string& signature, std::string& certificateDer) {
    std::string signatureText, certText;
    SearchOuturlReply(Base64DecodeString(replyBase64), certText, signatureText);
    // The inner call undoes the outer layer: "UVE9PQ==" becomes "QQ==", which becomes the single
    // byte 0x41. The certificate has one layer and is decoded once.
    signature = Base64DecodeString(Base64DecodeString(signatureText));
    certificateDer = Base64DecodeString(certText);
    return !signature.empty() && !certificateDer.empty();
}

// `out` is filled step by step, so its contents count only with kWebSignatureOk; after a late
// failure it may already hold the combined bytes.
int FetchWebSignature(const std::string& outUrl, const std::string& digestHex, const char* logName, WebSignature& out) {
    LogHookProc log = GetLogHook();
    port::HttpGetRequest request;
    if (!port::ParseUrl(outUrl + digestHex, request.url)) {
        log("%s...5.2:the signing address is not a URL", logName);
        return kWebSignatureUnreachable;
    }
    request.maxBytes = kWebSignatureMaxReply;
    // The reply has to come from the given address itself; a redirect answer is judged by its own
    // body like any other reply.
    request.followRedirects = false;
    const port::HttpGetResult reply = port::Get(request);
    // A failed connection is kept apart from the other failures because it has its own result
    // code, 404; a reply that breaks off later answers 11.
    if (reply.failure == port::HttpFailure::Connect) {
        log("%s...5.2:no answer at %s", logName, port::UrlForLog(request.url).c_str());
        return kWebSignatureUnreachable;
    }
    if (reply.failure != port::HttpFailure::None) {
        log("%s...5.2:no reply from %s: %s", logName, port::UrlForLog(request.url).c_str(), reply.message.c_str());
        return kWebSignatureFailed;
    }
    // Checked before parsing, since a shortened body could lose its closing tags or end inside the
    // Base64 text.
    if (reply.cut) {
        log("%s...5.2:reply longer than %u bytes refused", logName, static_cast<unsigned>(kWebSignatureMaxReply));
        return kWebSignatureFailed;
    }
    std::string signature, certDer;
    // The HTTP status is not a criterion here: the two decoded values decide, and the status goes
    // into the log line.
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
    // SignerDisplayName below takes the certificate by reference, so an empty pointer must be
    // turned away first.
    if (!out.cert) {
        log("%s...5.5:the reply's certificate is not read", logName);
        return kWebSignatureFailed;
    }
    out.signerName = SignerDisplayName(*out.cert);
    log("%s...5.5:%u", logName, port::TickCount());
    return kWebSignatureOk;
}

}  // namespace ql
