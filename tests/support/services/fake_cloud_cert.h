// The cloud certificate service of the SM2 tool case, faked: "/api/v3/cert/issue" answers the
// test SM2 certificate with an id, "/api/v3/cert/sign" SM2-signs the Base64 message digest its
// sign data names (the digest is signed as it stands, as the service does) and answers the
// signature with the certificate. Both check their app key and recompute the SHA-256 request
// signature with the test secret; a wrong one answers "ret" "401".
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/services/fake_service.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace qltest {

class FakeCloudCertService {
public:
    struct Config {
        std::string appKey = "CertAppKey000016";
        std::string secret = "certsecret0000000020";
        std::string certDer;       // the person's SM2 certificate
        EVP_PKEY* key = nullptr;   // its key (not owned)
        std::string certInSignReply;  // empty: the issued certificate's Base64
    };
    explicit FakeCloudCertService(Config config);
    std::string Address() const { return http_->Url(""); }
    std::vector<std::string> Requests() const { return http_->Requests(); }
    // The sign data texts received (decoded from the form) and the signatures answered (DER).
    std::vector<std::string> SignData() const;
    std::vector<std::string> Signatures() const;

private:
    ServiceReply Answer(const std::string& raw);
    Config config_;
    mutable std::mutex mutex_;
    std::vector<std::string> signData_, signatures_;
    std::unique_ptr<FakeService> http_;
};

}  // namespace qltest
