// The mobile-signing service, faked: signing events with their QR pictures (create-sign, company
// or plain path), the long-poll of an event (held, then ended by a non-200 status while the event
// is pending; an access token once the test confirms; a refused code once it refuses), and the
// signed result for an access token. It checks the application key and the MD5 signature of each
// query (over the UTF-8 form of the values and the secret, the query's 8-bit texts decoded from
// %XX and read as GBK).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/services/fake_common.h"

namespace qltest {

class FakeMobileSignService : public QrServiceFake {
public:
    struct Config {
        std::string appKey = "app12345678901234567";
        std::string appSecret = "5ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7";
        std::string successCode = "200";  // or "820000"
        int pendingHoldMs = 200;          // a pending long-poll is held this long
    };
    explicit FakeMobileSignService(Config config);
    FakeMobileSignService() : FakeMobileSignService(Config{}) {}

    std::string BaseUrl() const;  // "http://127.0.0.1:<port>"
    std::vector<std::string> EventIds() const { return sessions_.Ids(); }  // their data: UTF-8
    std::vector<std::string> Requests() const { return http_->Requests(); }

private:
    ServiceReply Answer(const std::string& raw);
    ServiceReply Refusal(const std::string& code, const std::string& problem);

    Config config_;
    std::map<std::string, std::string> tokens_;  // access token -> event id
    std::unique_ptr<FakeService> http_;
};

}  // namespace qltest
