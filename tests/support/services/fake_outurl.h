// The outurl signing service, faked: a GET whose path ends in the hexadecimal digest answers the
// Base64 of a small XML reply with the test signer's certificate ("certdata") and its RSA
// signature over the digest as a SHA-1 hash ("signaturedata"), both Base64. Variants put the
// elements in the other order, leave one out, answer what is not XML, or answer 404.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/services/fake_service.h"

namespace qltest {

class FakeOuturlService {
public:
    enum class Variant {
        SignatureFirst,    // <signaturedata> before <certdata>, as the service writes it
        CertificateFirst,  // <certdata> before <signaturedata>
        NotXml,            // Base64 of a text that is no XML
        NoCertData,
        NoSignatureData,
        NotFound,          // status 404
    };
    explicit FakeOuturlService(Variant variant = Variant::SignatureFirst);

    // The address the option "outurl" names: the digest is appended to it.
    std::string BaseUrl() const;
    void SetVariant(Variant variant);
    // The certificate and signature to answer in place of the test signer's (Base64 texts).
    void Answer(const std::string& certBase64, const std::string& signatureBase64);
    // The digests asked for, as they stood in the path.
    std::vector<std::string> Digests() const;
    int Requests() const { return http_->Connections(); }

private:
    ServiceReply Reply(const std::string& raw);

    mutable std::mutex mutex_;
    Variant variant_;
    std::string cert_, signature_;
    std::vector<std::string> digests_;
    std::unique_ptr<FakeService> http_;
};

}  // namespace qltest
