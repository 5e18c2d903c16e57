// The outurl signing service, faked.
#include "support/services/fake_outurl.h"

#include "support/services/fake_common.h"

namespace qltest {

// The variant is stored before the server starts, since a request may reach Reply as soon as http_
// exists.
FakeOuturlService::FakeOuturlService(Variant variant) : variant_(variant) {
    // Reply runs on the server's thread while the test calls the setters, so both sides take
    // mutex_. As the last member, http_ is destroyed first and joins that thread before the state
    // it uses goes away.
    http_ = std::make_unique<FakeService>([this](const std::string& raw) { return Reply(raw); });
}

std::string FakeOuturlService::BaseUrl() const { return http_->Url("/outurl/sign/"); }

void FakeOuturlService::SetVariant(Variant variant) {
    std::lock_guard<std::mutex> hold(mutex_);
    variant_ = variant;
}

void FakeOuturlService::Answer(const std::string& certBase64, const std::string& signatureBase64) {
    std::lock_guard<std::mutex> hold(mutex_);
    cert_ = certBase64;
    signature_ = signatureBase64;
}

std::vector<std::string> FakeOuturlService::Digests() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return digests_;
}

ServiceReply FakeOuturlService::Reply(const std::string& raw) {
    const ParsedRequest request = ParseRequest(raw);
    const std::string prefix = "/outurl/sign/";
    std::lock_guard<std::mutex> hold(mutex_);
    // rfind with position 0 is a starts-with test: "/outurl/sign/ab12" yields "ab12", and a path
    // without the prefix yields an empty digest.
    const std::string digest = request.path.rfind(prefix, 0) == 0 ? request.path.substr(prefix.size()) : std::string();
    // Recorded before the variant is looked at, so requests answered with 404 are listed too.
    digests_.push_back(digest);
    if (variant_ == Variant::NotFound || RequestLine(raw).rfind("GET ", 0) != 0)
        return HttpReply(404, "<html>not found</html>");
    const std::string cert = cert_.empty() ? TestSignerCertBase64() : cert_;
    // Certificate and signature fall back separately: an empty text given to Answer brings back
    // the test signer's value for that one alone.
    const std::string signature = signature_.empty() ? SignWithTestKey(digest) : signature_;
    const std::string sigPart = "<signaturedata>" + signature + "</signaturedata>";
    const std::string certPart = "<certdata>" + cert + "</certdata>";
    std::string xml;
    switch (variant_) {
        case Variant::SignatureFirst: xml = "<reply>" + sigPart + certPart + "</reply>"; break;
        case Variant::CertificateFirst: xml = "<reply>" + certPart + sigPart + "</reply>"; break;
        case Variant::NotXml: xml = "signature " + signature; break;
        case Variant::NoCertData: xml = "<reply>" + sigPart + "</reply>"; break;
        case Variant::NoSignatureData: xml = "<reply>" + certPart + "</reply>"; break;
        case Variant::NotFound: break;
    }
    return HttpReply(200, Base64Of(xml));
}

}  // namespace qltest
