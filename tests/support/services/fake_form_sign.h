// The services of the SHA-1-signed form posts, faked: the mobile shield ("business/signdata" gives
// a QR picture and id, "business/getresult" empty texts while the id is pending, the certificate
// and signature once the test confirms, a refusal status once it refuses) and the first
// web-signature service ("business/sign" signs the source data at once). Both check the key id and
// the sign (SHA-1 of the secret, "appkeyid", the key id, "requesttimestamp" and the seconds of
// their clock) and decode the Base64 payload; the form values are read as sent, nothing decoded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/services/fake_common.h"

namespace qltest {

class FakeFormSignService : public QrServiceFake {
public:
    struct Config {
        std::string keyId = "quilloratest";
        std::string keySecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f901234567";
        bool tls = false;
        ServerTls serverTls = {};  // a server certificate of the test's choice (tls true)
        FakeClock clock = RealClock();
    };
    explicit FakeFormSignService(Config config);
    FakeFormSignService() : FakeFormSignService(Config{}) {}

    std::string BaseUrl() const;  // ends with "/"
    std::vector<std::string> QrIds() const { return sessions_.Ids(); }
    std::vector<std::string> Requests() const { return http_->Requests(); }
    // The decoded payload of each request (null where it had none).
    std::vector<Json::Value> Payloads() const;

private:
    ServiceReply Answer(const std::string& raw);
    ServiceReply Refusal(const std::string& status, const std::string& problem);

    Config config_;
    std::vector<Json::Value> payloads_;
    std::unique_ptr<FakeService> http_;
};

}  // namespace qltest
