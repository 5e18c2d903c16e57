// The SM3 signature service, faked: "signature.shtml" takes a form "certId=…&fileHash=…" (the
// Base64 of an SM3 digest, nothing URL-encoded), SM2-signs the decoded digest as it stands with
// the test's key (the digest is already bound to the key's ZA) and answers {"code": "0",
// "signValue": Base64 of the DER signature, "signCert": Base64 of the certificate's DER}. A
// certId other than the configured one answers code "1"; a test may put replies of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/services/fake_service.h"

namespace qltest {

class FakeSm3SignService {
public:
    struct Config {
        std::string keyPem;    // path of the SM2 private key (PEM)
        std::string certDer;   // path of its certificate (DER)
        std::string certId = "cert-0001";
    };
    explicit FakeSm3SignService(Config config);

    // "http://127.0.0.1:<port>" + path
    std::string Url(const std::string& path) const { return http_->Url(path); }
    std::vector<std::string> Requests() const { return http_->Requests(); }
    // Replies sent in place of the service's own, one per request.
    void Override(std::vector<ServiceReply> replies);
    std::vector<std::string> Problems() const;

private:
    ServiceReply Answer(const std::string& raw);

    Config config_;
    mutable std::mutex mutex_;
    std::vector<ServiceReply> overrides_;
    std::vector<std::string> problems_;
    std::unique_ptr<FakeService> http_;
};

}  // namespace qltest
