// The cloud QR-signing service, faked: signing events for a one-element data list with their QR
// pictures, the long connection of an event (errCode "202" while pending, an access token once the
// test confirms, status 403 once it refuses), and the signature value with the certificate for an
// access token. It checks the application key and the MD5 "sign" of every query (the values in
// key order with the secret keyed "secret", decoded from %XX).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/services/fake_common.h"

namespace qltest {

class FakeCloudQrService : public QrServiceFake {
public:
    struct Config {
        std::string appKey = "app76543210987654321";
        std::string secret = "c10dc10dc10dc10dc10dc10dc10dc10dc10dc10dc10dc10dc10dc10dc10dc10d";
    };
    explicit FakeCloudQrService(Config config);
    FakeCloudQrService() : FakeCloudQrService(Config{}) {}

    std::string BaseUrl() const;  // ".../shield-web-2.3/"
    std::vector<std::string> EventIds() const { return sessions_.Ids(); }
    std::vector<std::string> Requests() const { return http_->Requests(); }

private:
    ServiceReply Answer(const std::string& raw);
    ServiceReply Refusal(const std::string& code, const std::string& problem);

    Config config_;
    std::map<std::string, std::string> tokens_;  // access token -> event id
    std::unique_ptr<FakeService> http_;
};

}  // namespace qltest
